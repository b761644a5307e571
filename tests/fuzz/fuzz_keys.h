// The fixed keys of the decryption and verification harnesses, one pair per
// public-key family, in the module's DER images; small sizes keep each run
// short. Loaded once (nux_fuzz::keys()); a key that does not load traps.
#pragma once

#include "fuzz_common.h"

namespace nux_fuzz {
namespace key_images {

// RSA, 1024 bits (openssl genrsa -traditional 1024): RSAPrivateKey, RSAPublicKey.
inline constexpr char kRsaPrivate[] =
    "3082025c02010002818100d3082fa40d0c25d2b6302ddbc9116642ab99c468a5f0ade786e719041abf8dd2d3828fec1a"
    "9a54224409f7796cbfc3752434c6f090ee83aa5edcadf3dcb1efae47836012839dc233c955af89eb873faca044d7ac45"
    "e8a20ab83e5638d89b2c28e356e9c29591493ba70359742b095ae773fe6de8f9acf1b7f5cf46a7ee57e7790203010001"
    "02818062b0ec5ec33f501cf7d9164938022c19b7d8c492d02ffb94507199306335fc24818808b8b9443d5e7d055037f8"
    "14c25af120c17cd5bac5d692608ff580dbb223ac1fb3840d14875302d8459b7899ff57d9d1037f7897dddfd774333b75"
    "7f49b59550fc5e75b2aba82a2610ef09a632698fbaabadd488407c07cf94c9d0678645024100f91eba51fbf6a34ab7ef"
    "0ba7ff69e2d827962b1cea913893ea7adbb4f5bd48c78ec54d53f90f72787d624f087c429cb462692f1abc3948f3da85"
    "317ac06f9e0b024100d8dc2d3e05f704c986e96e2b392c16ba404b7797843dd2ed4aa29aef42f96cd51074e5b6e2dc40"
    "d57924ed9c8c9424656240364a44400a3058914cf8035f770b024100a71dd1e7c59b0297d123ef31d7c9747f84aedc65"
    "1d8625ea34560ea52a64bc3a02b0a0db402cf8a1939b2b6189da35bd5c772b3e481e35ae405d3180232fbd5902405104"
    "50d2af1fcde60c4501279cc05fed4d3fe479f2a9b637787eaf2b5bf61b36ae633dbec99a478e7927d6ad79c78ea161c7"
    "6380f3668967ee6eba369debf86902405b141e1e11c5a572bbebd9f384aa71017e55921e3ba9749aee72f61a91a42359"
    "d7b128138163596c0ebf8989c7bb6c5bb5edabe14b4aafc55c93d7389cc4c1f9";
inline constexpr char kRsaPublic[] =
    "30818902818100d3082fa40d0c25d2b6302ddbc9116642ab99c468a5f0ade786e719041abf8dd2d3828fec1a9a542244"
    "09f7796cbfc3752434c6f090ee83aa5edcadf3dcb1efae47836012839dc233c955af89eb873faca044d7ac45e8a20ab8"
    "3e5638d89b2c28e356e9c29591493ba70359742b095ae773fe6de8f9acf1b7f5cf46a7ee57e7790203010001";
// DSA, 1024/160 (openssl genpkey -genparam -algorithm DSA, dsa_paramgen_q_bits:160):
// Dss-Parms, x, y.
inline constexpr char kDsaParams[] =
    "3082011e02818100ab4ebcbe3bf6f7d3f365a966a50588cfc9e5daaff3b1e78c5cf417f212e339411cb3997aea21101f"
    "e24f3da11d4ac2b301c5108b82511c4d6a20a524d87ac8c5b6d3df729312cda1fbf21a3ce9460d91280f5fb48e5d71f3"
    "2308c3166e47873832113f0072340c83d1cebd80c8ca42e2136fbf692f8a8ff0dda3f9ecadcd63d9021500eafc105a98"
    "7af73015c6813186102bc823c9ac990281800d51720cb5ff0243f403b76f82c4472e2f9e06b5e24eee1d9d8103f799f9"
    "390f14c50acda7f566a3b26d1e3307095170e36cc3d3879f456e9ae961e5d6b9b64b5bdadb3cb018b216a84f4f5d8bbf"
    "c89b536d128f4180a5ea4763b7fb67438baad42b0c673fddb91c3c0913aff74bfcd16082d935ec2e452fad852a9e058f"
    "af0d";
inline constexpr char kDsaPrivate[] =
    "021500d08a3512e26b8ae6a67568c8ea44fdc910472f05";
inline constexpr char kDsaPublic[] =
    "0281805834b690b76844feecfe1c7f40c0ea6d39ee4ee91227a89c9657ddbe62458669f305fc66f4817b8fa5d60d7835"
    "51103b5fe2db7686b7d4420676339f583cb7725ec8d198c16e2e9cdd3e9e4782b6506ef58cd0d07d0f92591b3cd549ad"
    "bef1acc890f5b5e805bd0c76ccc0e28b4c28a64a67ea3276ee55a8d35893a020b2f58a";
// KCDSA, 1024/160: the domain of TTAK.KO-12.0001/R4 Appendix II.5 with the x and
// y = g^(x^-1 mod q) mod p of tests/data/kcdsa_model.vec.
inline constexpr char kKcdsaParams[] =
    "3082011e02818100d7b9afc104f4d53f737db88d6bf77e12cd7ec3d71cbe3cb74cd224bff348154afba6bfed797044df"
    "c655dcc20c952c0ec43a97e1ad67e687d10729caf622845d162afca8f0248cc412b3596c4c5d3384f7e25ee644ba87bb"
    "09b164fb465477b87fdba5eaa400ffa0925714ae19464ffacead3a9750d121948ab2d8d65c82379f021500c3ddd3717b"
    "f05b8f8dd725c162f0b9432c6f77fb02818050e414c7a56892d1ad633e42d5cd8346f2c09808111c772cc30b0c544102"
    "c27e7b5f9bec57b9df2a153128919d795e46652b2a072e1f2517f2a3afff5815253aaefe35724cfa1af6afce3a6b41e3"
    "d0e13bed0eff54383c4665e69b47ba79bbc3339f86b9be2b58894a18b201afc41fe3a0d93d3125efda79bc50dbbb2c3a"
    "b639";
inline constexpr char kKcdsaPrivate[] =
    "0214376365d5b50bcb4e6f6f3fe90bc46075f124e9e1";
inline constexpr char kKcdsaPublic[] =
    "0281802008e55dbead80994ba160ffc5ff832b13a10f5d7b49b38f50356d7ac4d5fcd3cd45b2c5d2e79d301abcf689fd"
    "72522144f29f528cb30199fbefb1dfd09adfe705bee921ff5884aedd8f54452b5cc5c3eb17096855da3b1da38497dcc9"
    "b62e2634e87cc3114600c613e2f5acaa4e08e9c075f436196c3a5a6d7b38a9f37df54b";
// ECDSA on prime256v1 (openssl ecparam -genkey): d and the OCTET STRING of Q = d G.
inline constexpr char kEcdsaPrivate[] =
    "02201c2958d4cf6a2fd4867f087575b10869f131736f9a6e4aed6535a6b9369ffb7e";
inline constexpr char kEcdsaPublic[] =
    "044104ffc9d998fceb579e1ea3578e7f7ecb989e2f0c797c1ad6b669a608e0ff2494a0889972c08b8e02320f07f72590"
    "8068129a4206ec3f10de0b1d8a3e48c946154c";
// EC-KCDSA on sect163k1: Q of an openssl ecparam -genkey key and d the inverse
// modulo n of its private value, so that Q = (d^-1 mod n) G.
inline constexpr char kEckcdsaPrivate[] =
    "021501860b223da3f589891bcc1a799b96e4246b5f5ecf";
inline constexpr char kEckcdsaPublic[] =
    "042b04039597daf4318804a9e68c529576eb662ae0120fd5050581b0176fc6e7ea37f11157fc46f60f0cff3e1b";

}  // namespace key_images

// One family's key pair and parameters (null where the family has none).
struct KeyPair {
    NUX_PKEY_PARAMETERS* params = nullptr;
    NUX_PKEY_PRIVATE_KEY private_key{};
    NUX_PKEY_PUBLIC_KEY public_key{};
};

struct FixedKeys {
    KeyPair rsa, dsa, kcdsa, ecdsa, eckcdsa;
    // The pair of a public-key algorithm id, or null.
    const KeyPair* of(int32_t alg_id) const {
        switch (alg_id) {
            case NUX_PKEY_RSA: return &rsa;
            case NUX_PKEY_DSA: return &dsa;
            case NUX_PKEY_KCDSA: return &kcdsa;
            case NUX_PKEY_ECDSA: return &ecdsa;
            case NUX_PKEY_ECKCDSA: return &eckcdsa;
            default: return nullptr;
        }
    }
};

namespace detail {
inline void load(KeyPair& k, int32_t id, const char* params, const char* priv, const char* pub) {
    if (params != nullptr) {
        k.params = static_cast<NUX_PKEY_PARAMETERS*>(std::calloc(1, sizeof(NUX_PKEY_PARAMETERS)));
        const Bytes p = from_hex(params);
        check(k.params != nullptr && nux::pkey_params_decode(k.params, id, p.data(), static_cast<uint32_t>(p.size())) ==
                                         nux::Status::ok,
              "fixed parameters");
    } else {
        k.params = const_cast<NUX_PKEY_PARAMETERS*>(ec_params(id));
    }
    const Bytes d = from_hex(priv), q = from_hex(pub);
    check(nux::pkey_private_from_der(&k.private_key, id, d.data(), static_cast<uint32_t>(d.size())) == nux::Status::ok,
          "fixed private key");
    check(nux::pkey_public_from_der(&k.public_key, id, q.data(), static_cast<uint32_t>(q.size()), k.params) ==
              nux::Status::ok,
          "fixed public key");
}
}  // namespace detail

inline const FixedKeys& keys() {
    static const FixedKeys* made = [] {
        auto* k = new FixedKeys;
        using namespace key_images;
        detail::load(k->rsa, NUX_PKEY_RSA, nullptr, kRsaPrivate, kRsaPublic);
        detail::load(k->dsa, NUX_PKEY_DSA, kDsaParams, kDsaPrivate, kDsaPublic);
        detail::load(k->kcdsa, NUX_PKEY_KCDSA, kKcdsaParams, kKcdsaPrivate, kKcdsaPublic);
        detail::load(k->ecdsa, NUX_PKEY_ECDSA, nullptr, kEcdsaPrivate, kEcdsaPublic);
        detail::load(k->eckcdsa, NUX_PKEY_ECKCDSA, nullptr, kEckcdsaPrivate, kEckcdsaPublic);
        return k;
    }();
    return *made;
}

}  // namespace nux_fuzz
