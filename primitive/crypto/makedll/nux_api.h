/**
 * @file nux_api.h
 * @brief The C interface of the nux cryptographic module.  Every working
 * function returns an int32_t status: 0 for success, a negative NUX_ERR_* code
 * otherwise (NUX_GetErrorString gives its text). Each function's description
 * lists the codes it returns. A working function first checks its required
 * pointers (-10), then the module state: NUX_ERR_ERROR_STATE (-32) in the error
 * state, NUX_ERR_FINALIZED_STATE (-33) once finalised; the functions said to
 * work in every state skip that check. (Had the library's load handler not run,
 * the first such call would run the power-up self-tests and could give
 * NUX_ERR_SELFTEST_FAILED, -22.) Lengths are uint32_t; algorithm, scheme, state
 * and kind ids are int32_t. The fixed-size records below hold no pointers:
 * their binary images are the records byte for byte, integers little-endian.
 * This header compiles as C99 and as C++.  Output buffers. No function takes
 * the capacity of its output buffer: the caller provides room for the largest
 * output, given beside each function below, and the function sets *out_len to
 * what it wrote.  Life cycle (the module states below say more). The library
 * initialises itself when it is loaded; a program need not call NUX_Initialize,
 * which only reports that result. After NUX_Finalize the module stays finalised
 * for the life of the process: nothing brings it back.  Threads. Every function
 * may be called from several threads at once as long as each context, key
 * record and output buffer is used by one thread at a time: the module state is
 * read and written atomically, and the random service (NUX_GetRandom and
 * everything that draws from it, such as NUX_SKEY_GenerateKey) and the loading
 * of the sibling libraries (NUX_Cipher_Set_Path and the first use of those
 * ciphers) take a lock. A change of state (NUX_ChangeState, NUX_Finalize) takes
 * effect for calls that start after it; it does not wait for calls under way.
 * Freeing. Every *_Free function wipes the object before it releases it (the
 * records and contexts hold key material); null is ignored.
 */
#ifndef NUX_API_H
#define NUX_API_H

#include <stdint.h>

#if defined(NUX_BUILDING_LIBRARY) && defined(__GNUC__) && !defined(__MINGW32__)
#define NUX_API __attribute__((visibility("default")))
#else
#define NUX_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- module states ----------------------------------------------------
 * Life cycle. Loading the library runs the power-up self-tests and leaves
 * the module in approved mode (5), or in the error state (9) when a test
 * fails. NUX_ChangeState switches between approved and non-approved mode
 * (3) and finalises (11). A failed NUX_SelfTest or conditional test (the
 * random service's continuous test, the pairwise test after key-pair
 * generation in approved mode) enters the error state from either mode, and
 * no mode switch made at the same time on another thread undoes that. Out
 * of the error state leads only finalisation (NUX_ChangeState(11) or
 * NUX_Finalize), out of 11 nothing; working functions then return
 * NUX_ERR_ERROR_STATE or NUX_ERR_FINALIZED_STATE.
 *
 * The error state does not tell a transient fault from a broken module: a
 * power-up self-test that cannot allocate its working memory fails like
 * any other, so an allocation failure at start-up disables the module for
 * as long as the library stays loaded (normally the life of the process).
 */
#define NUX_STATE_NOT_INITIALIZED 1
#define NUX_STATE_NON_APPROVED    3
#define NUX_STATE_APPROVED        5
#define NUX_STATE_ERROR           9
#define NUX_STATE_FINALIZED       11

/* ---- algorithm ids ----------------------------------------------------- */
/* Hash ids (NUX_Hash, NUX_Hash_Init). */
#define NUX_HASH_MD2              1
#define NUX_HASH_MD5              2
#define NUX_HASH_SHA1             4
#define NUX_HASH_HAS160           5
#define NUX_HASH_RIPEMD160        6
#define NUX_HASH_SHA256           7
#define NUX_HASH_SHA384           8
#define NUX_HASH_SHA512           9
#define NUX_HASH_SHA224           10

/* Cipher ids (the cipher functions, key records below 256). */
#define NUX_CIPHER_AES            1
#define NUX_CIPHER_BLOWFISH       2
#define NUX_CIPHER_CAST128        3
#define NUX_CIPHER_DES            4
#define NUX_CIPHER_RC2            6
#define NUX_CIPHER_RC4            7
#define NUX_CIPHER_RC5            8
#define NUX_CIPHER_SEED           9
#define NUX_CIPHER_SKIPJACK       10
#define NUX_CIPHER_TDES           11
#define NUX_CIPHER_ARIA           12
#define NUX_CIPHER_NEAT           21  /* sibling library, little-endian word pairs */
#define NUX_CIPHER_NEAT_BE        22  /* sibling library, big-endian word pairs */
#define NUX_CIPHER_NES            31  /* sibling library */

/* Cipher modes and paddings (NUX_CIPHER_PARAMS). */
#define NUX_MODE_ECB              1
#define NUX_MODE_CBC              2
#define NUX_MODE_CFB              3
#define NUX_MODE_OFB              4
#define NUX_MODE_CTR              5
#define NUX_PAD_NONE              1
#define NUX_PAD_ZERO              2
#define NUX_PAD_ISO               3   /* 0x80, then zero bytes */
#define NUX_PAD_PKCS7             4

/* MAC ids: 256 + hash id (HMAC), 512 + cipher id (CBC-MAC), 1024 (MD5-MAC). */
#define NUX_MAC_HMAC_MD2          257
#define NUX_MAC_HMAC_MD5          258
#define NUX_MAC_HMAC_SHA1         260
#define NUX_MAC_HMAC_HAS160       261
#define NUX_MAC_HMAC_RIPEMD160    262
#define NUX_MAC_HMAC_SHA256       263
#define NUX_MAC_HMAC_SHA384       264
#define NUX_MAC_HMAC_SHA512       265
#define NUX_MAC_HMAC_SHA224       266
#define NUX_MAC_CBCMAC_AES        513
#define NUX_MAC_CBCMAC_BLOWFISH   514
#define NUX_MAC_CBCMAC_CAST128    515
#define NUX_MAC_CBCMAC_DES        516
#define NUX_MAC_CBCMAC_RC2        518
#define NUX_MAC_CBCMAC_RC5        520
#define NUX_MAC_CBCMAC_SKIPJACK   522
#define NUX_MAC_CBCMAC_TDES       523
#define NUX_MAC_CBCMAC_DES_PADDED 575 /* DES, the final block always padded */
#define NUX_MAC_MD5MAC            1024

/* ---- status codes ----------------------------------------------------- */
#define NUX_OK                                       0
#define NUX_ERR_INVALID_INPUT                        (-10)
#define NUX_ERR_INTERNAL                             (-11)
#define NUX_ERR_MALLOC_FAILED                        (-12)
#define NUX_ERR_NOT_INITIALIZED                      (-20)
#define NUX_ERR_NOT_IMPLEMENTED                      (-21)
#define NUX_ERR_SELFTEST_FAILED                      (-22)
#define NUX_ERR_STATE_ID_UNKNOWN                     (-30)
#define NUX_ERR_STATE_NOT_ALLOWED                    (-31)
#define NUX_ERR_ERROR_STATE                          (-32)
#define NUX_ERR_FINALIZED_STATE                      (-33)
#define NUX_ERR_ENCBLOB_BAD                          (-40)
#define NUX_ERR_ENCBLOB_MISMATCH                     (-41)
#define NUX_ERR_ENCBLOB_INVALID                      (-42)
#define NUX_ERR_ASN1_DATA_BAD                        (-80)
#define NUX_ERR_ASN1_LENGTH_BAD                      (-81)
#define NUX_ERR_CIPHER_ID_UNKNOWN                    (-100)
#define NUX_ERR_CIPHER_MODE_UNKNOWN                  (-101)
#define NUX_ERR_CIPHER_PADDING_UNKNOWN               (-102)
#define NUX_ERR_CIPHER_PADDING_INVALID               (-103)
#define NUX_ERR_CIPHER_ID_UNSUPPORTED                (-104)
#define NUX_ERR_CIPHER_IV_LENGTH_INVALID             (-110)
#define NUX_ERR_CIPHER_MODE_SIZE_INVALID             (-111)
#define NUX_ERR_CIPHER_KEY_LENGTH_INVALID            (-112)
#define NUX_ERR_CIPHER_ENCRYPT_FAILED                (-120)
#define NUX_ERR_CIPHER_DECRYPT_FAILED                (-121)
#define NUX_ERR_LOAD_NEAT_FAILED                     (-130)
#define NUX_ERR_LOAD_NES_FAILED                      (-131)
#define NUX_ERR_HASH_ID_UNKNOWN                      (-200)
#define NUX_ERR_HASH_ID_UNSUPPORTED                  (-201)
#define NUX_ERR_MAC_ID_UNKNOWN                       (-310)
#define NUX_ERR_MAC_ID_UNSUPPORTED                   (-311)
#define NUX_ERR_CBCMAC_ID_UNKNOWN                    (-320)
#define NUX_ERR_BIGINT_GCD_NOT_ONE                   (-500)
#define NUX_ERR_BIGINT_INPUT_TOO_LARGE               (-501)
#define NUX_ERR_GF2M_DEGREE_EVEN                     (-550)
#define NUX_ERR_GF2M_NO_SOLUTION                     (-551)
#define NUX_ERR_EC_FIELD_BAD                         (-570)
#define NUX_ERR_EC_CONVERSION_BAD                    (-571)
#define NUX_ERR_EC_POINT_INFINITY                    (-572)
#define NUX_ERR_EC_INPUT_TOO_LARGE                   (-573)
#define NUX_ERR_EC_CURVE_NOT_IMPLEMENTED             (-574)
#define NUX_ERR_RSA_INPUT_TOO_LARGE                  (-600)
#define NUX_ERR_RSA_KEYPAIR_INVALID                  (-603)
#define NUX_ERR_DH_PARAMETERS_INVALID                (-610)
#define NUX_ERR_DH_PUBLIC_KEY_INVALID                (-612)
#define NUX_ERR_DH_KEYPAIR_INVALID                   (-613)
#define NUX_ERR_DSA_PARAMETERS_INVALID               (-620)
#define NUX_ERR_DSA_PUBLIC_KEY_INVALID               (-622)
#define NUX_ERR_DSA_KEYPAIR_INVALID                  (-623)
#define NUX_ERR_DSA_SIGNATURE_INVALID                (-625)
#define NUX_ERR_KCDSA_PARAMETERS_INVALID             (-630)
#define NUX_ERR_KCDSA_PUBLIC_KEY_INVALID             (-632)
#define NUX_ERR_KCDSA_KEYPAIR_INVALID                (-633)
#define NUX_ERR_KCDSA_SIGNATURE_INVALID              (-635)
#define NUX_ERR_ECDSA_PUBLIC_KEY_INVALID             (-652)
#define NUX_ERR_ECDSA_KEYPAIR_INVALID                (-653)
#define NUX_ERR_ECDSA_SIGNATURE_INVALID              (-655)
#define NUX_ERR_ECKCDSA_PUBLIC_KEY_INVALID           (-662)
#define NUX_ERR_ECKCDSA_KEYPAIR_INVALID              (-663)
#define NUX_ERR_ECKCDSA_SIGNATURE_INVALID            (-665)
#define NUX_ERR_PKCS1_ID_UNKNOWN                     (-700)
#define NUX_ERR_PKCS1_DECODING_ERROR                 (-710)
#define NUX_ERR_PKCS1_DECRYPTION_ERROR               (-711)
#define NUX_ERR_PKCS1_ENCODING_ERROR                 (-712)
#define NUX_ERR_PKCS1_INCONSISTENT                   (-713)
#define NUX_ERR_PKCS1_INTEGER_TOO_LARGE              (-714)
#define NUX_ERR_PKCS1_INTENDED_LENGTH_TOO_SHORT      (-715)
#define NUX_ERR_PKCS1_SIGNATURE_INVALID              (-716)
#define NUX_ERR_PKCS1_MESSAGE_TOO_LONG               (-717)
#define NUX_ERR_PKCS1_MODULUS_TOO_SHORT              (-718)
#define NUX_ERR_PKCS1_PARAMETER_TOO_LONG             (-719)
#define NUX_ERR_PKEY_ID_UNKNOWN                      (-750)
#define NUX_ERR_PKEY_PENC_ID_UNKNOWN                 (-751)
#define NUX_ERR_PKEY_SIGN_ID_UNKNOWN                 (-752)
#define NUX_ERR_PKEY_MSG_ID_UNKNOWN                  (-753)
#define NUX_ERR_PKEY_ID_UNSUPPORTED                  (-755)
#define NUX_ERR_PKEY_PENC_ID_UNSUPPORTED             (-756)
#define NUX_ERR_PKEY_SIGN_ID_UNSUPPORTED             (-757)
#define NUX_ERR_PKEY_PARAMETERS_INVALID              (-760)
#define NUX_ERR_PKEY_PRIVATE_KEY_INVALID             (-761)
#define NUX_ERR_PKEY_PUBLIC_KEY_INVALID              (-762)
#define NUX_ERR_PKEY_KEY_PAIR_INVALID                (-763)
#define NUX_ERR_FAILED                               (-1)
#define NUX_ERR_UNSUPPORTED                          (-2)
#define NUX_ERR_RNG_GENERATE_FAILED                  (-23)
#define NUX_ERR_BIGINT_SQRT_FAILED                   (-502)
#define NUX_ERR_DRBG_MECHANISM                       (-800)
#define NUX_ERR_DRBG_TYPE                            (-801)
#define NUX_ERR_DRBG_STRENGTH_TOO_HIGH               (-802)
#define NUX_ERR_DRBG_NO_ENTROPY                      (-803)
#define NUX_ERR_DRBG_REQUEST_TOO_LARGE               (-805)
#define NUX_ERR_DRBG_STRENGTH_NOT_AVAILABLE          (-806)
#define NUX_ERR_DRBG_HEALTH_TEST                     (-807)
#define NUX_ERR_DRBG_NO_PREDICTION_RESISTANCE        (-808)

/* ---- fixed-size records ------------------------------------------------- */

/* A secret key: the algorithm id it was made for and up to 256 key bytes. */
typedef struct NUX_SECRET_KEY {
    int32_t  alg_id;
    uint8_t  key[256];
    uint32_t key_length;
} NUX_SECRET_KEY;                                   /* 264 bytes */

/* Parameters of a cipher operation. mode: 1 ECB, 2 CBC, 3 CFB, 4 OFB,
 * 5 CTR. padding: 1 none, 2 zero bytes, 3 0x80 then zeros, 4 PKCS #7. */
typedef struct NUX_CIPHER_PARAMS {
    uint32_t extra;
    uint32_t mode;
    uint8_t  iv[32];
    uint32_t iv_length;
    uint32_t segment_size;
    uint32_t padding;
} NUX_CIPHER_PARAMS;                                /* 52 bytes */

/* The six catalogue values of a cipher. */
typedef struct NUX_CIPHER_INFO {
    uint32_t is_block;
    uint32_t block_size;
    uint32_t default_key_length;
    uint32_t min_key_length;
    uint32_t max_key_length;
    uint32_t key_length_step;
} NUX_CIPHER_INFO;                                  /* 24 bytes */

/* A cipher context; its image is the record itself. */
typedef struct NUX_CIPHER_CTX {
    int32_t         alg_id;
    NUX_CIPHER_INFO info;
    uint32_t        extra;
    uint32_t        mode;
    uint8_t         iv[32];
    uint32_t        iv_length;
    uint32_t        segment_size;     /* CTR decryption: keystream offset */
    uint32_t        padding;
    uint8_t         reserved[260];
    uint8_t         key_schedule[4168];
    uint8_t         pending[32];
    uint32_t        pending_length;
    uint8_t         last_block[32];
    uint32_t        last_block_length;
} NUX_CIPHER_CTX;                                   /* 4580 bytes */

/* The catalogue values of a MAC. */
typedef struct NUX_MAC_INFO {
    uint32_t mac_length;
    uint32_t default_key_length;
    uint32_t min_key_length;
    uint32_t max_key_length;
    uint32_t key_length_step;
} NUX_MAC_INFO;                                     /* 20 bytes */

/* Block and digest length of a hash, in bytes. */
typedef struct NUX_HASH_INFO {
    uint32_t block_length;
    uint32_t digest_length;
} NUX_HASH_INFO;                                    /* 8 bytes */

/* A hash context; the state area holds the algorithm's running state. */
typedef struct NUX_HASH_CTX {
    int32_t  hash_id;
    uint32_t block_length;
    uint32_t digest_length;
    uint32_t reserved;
    uint8_t  state[208];
} NUX_HASH_CTX;                                     /* 224 bytes */

/* A MAC context. */
typedef struct NUX_MAC_CTX {
    int32_t  mac_id;
    uint32_t reserved;
    uint8_t  area[4584];
} NUX_MAC_CTX;                                      /* 4592 bytes */

/* ---- public-key objects ------------------------------------------------- */
/* Public-key algorithm ids (NUX_PKEY_PARAMETERS, NUX_PKEY_PRIVATE_KEY and
 * NUX_PKEY_PUBLIC_KEY alg_id). */
#define NUX_PKEY_RSA              1
#define NUX_PKEY_DH               3
#define NUX_PKEY_DSA              4
#define NUX_PKEY_KCDSA            5
#define NUX_PKEY_ECDSA            12
#define NUX_PKEY_ECKCDSA          13

typedef struct NUX_PKEY_PARAMETERS {
    uint32_t reserved;
    uint32_t alg_id;
    void    *body;
} NUX_PKEY_PARAMETERS;

typedef struct NUX_PKEY_PRIVATE_KEY {
    uint32_t reserved;
    uint32_t alg_id;
    void    *body;
} NUX_PKEY_PRIVATE_KEY;

typedef struct NUX_PKEY_PUBLIC_KEY {
    uint32_t reserved;
    uint32_t alg_id;
    void    *body;
} NUX_PKEY_PUBLIC_KEY;

typedef struct NUX_PKEY_PARAMGEN_INFO {
    uint32_t p_length;
    uint32_t q_length;
} NUX_PKEY_PARAMGEN_INFO;

typedef struct NUX_PKEY_KEYGEN_INFO {
    uint32_t modulus_length;
    uint32_t public_exponent;
} NUX_PKEY_KEYGEN_INFO;

typedef struct NUX_PKEY_OAEP_PARAMS {
    uint32_t       hash_id;
    uint32_t       mgf_hash;
    uint32_t       mgf_id;
    const uint8_t *label;
    uint32_t       label_length;
} NUX_PKEY_OAEP_PARAMS;

typedef struct NUX_PKEY_PSS_PARAMS {
    uint32_t hash_id;
    uint32_t mgf_hash;
} NUX_PKEY_PSS_PARAMS;

/* Public-key encryption schemes (NUX_PKEY_Encrypt, NUX_PKEY_Decrypt). */
#define NUX_PENC_RSAES_PKCS1_V15  1
#define NUX_PENC_RSAES_OAEP       3
/* mgf_id of NUX_PKEY_OAEP_PARAMS, and the MGF1 digests of mgf_hash. */
#define NUX_MGF_MGF1              1
#define NUX_MGF1_SHA1             1
#define NUX_MGF1_SHA224           2
#define NUX_MGF1_SHA256           3
#define NUX_MGF1_SHA384           4
#define NUX_MGF1_SHA512           5

typedef struct NUX_PKEY_KCDSA_SIGN_PARAMS {
    const NUX_PKEY_PUBLIC_KEY *public_key;
} NUX_PKEY_KCDSA_SIGN_PARAMS;

typedef struct NUX_PKEY_CTX {
    uint32_t kind;
    void    *state;
} NUX_PKEY_CTX;

/* ---- module ----------------------------------------------------------- */
/**
 * Runs the power-up self-tests if they have not run yet, otherwise only reports
 * the module state. The library calls it when it is loaded, so a program need
 * not.
 * @return NUX_OK (0) in approved or non-approved mode; NUX_ERR_SELFTEST_FAILED
 * (-22) when the power-up tests it ran failed (the module is then in its error
 * state); NUX_ERR_ERROR_STATE (-32) or NUX_ERR_FINALIZED_STATE (-33) in those
 * states.
 */
NUX_API int32_t     NUX_Initialize(void);

/**
 * Tears down the random service and finalises the module for the life of the
 * process (the library calls it when it is unloaded).
 * @return NUX_OK (0) from approved or non-approved mode; NUX_STATE_FINALIZED
 * (11) from the error state; NUX_ERR_STATE_NOT_ALLOWED (-31) before the module
 * was initialised; NUX_ERR_FINALIZED_STATE (-33) when already finalised.
 */
NUX_API int32_t     NUX_Finalize(void);

/**
 * The module state: one of the NUX_STATE_* values. Works in every state.
 * @return NUX_STATE_NON_APPROVED (3), NUX_STATE_APPROVED (5), NUX_STATE_ERROR
 * (9), NUX_STATE_FINALIZED (11), or NUX_STATE_NOT_INITIALIZED (1) before the
 * load handler has run.
 */
NUX_API int32_t     NUX_GetState(void);

/**
 * Switches between approved and non-approved mode, or finalises the module
 * (without tearing down the random service, unlike NUX_Finalize). Contexts,
 * keys and the random service carry over a mode switch.
 * @param state NUX_STATE_APPROVED, NUX_STATE_NON_APPROVED or
 * NUX_STATE_FINALIZED (the last also from the error state).
 * @return NUX_OK (0); NUX_ERR_STATE_ID_UNKNOWN (-30) for a value that is no
 * state; NUX_ERR_STATE_NOT_ALLOWED (-31) for NUX_STATE_NOT_INITIALIZED or
 * NUX_STATE_ERROR; NUX_ERR_NOT_INITIALIZED (-20) before the load handler has
 * run; NUX_ERR_ERROR_STATE (-32) for anything but finalisation in the error
 * state; NUX_ERR_FINALIZED_STATE (-33) once finalised.
 */
NUX_API int32_t     NUX_ChangeState(int32_t state);

/**
 * Runs the whole self-test suite again; the mode stays as it was when every
 * test passes.
 * @return NUX_OK (0); NUX_ERR_SELFTEST_FAILED (-22) when a test failed (the
 * module is then in its error state); NUX_ERR_ERROR_STATE (-32) or
 * NUX_ERR_FINALIZED_STATE (-33) in those states.
 */
NUX_API int32_t     NUX_SelfTest(void);

/**
 * The module's version, the static string "2.0.1.1". Works in every state.
 * @return a pointer to the static, NUL-terminated version string.
 */
NUX_API const char *NUX_GetVersion(void);

/**
 * The text of a status code, as the codes above list them. Works in every
 * state; never null, never allocates.
 * @param code a status code.
 * @return a pointer to the code's static text, or to a static empty string for
 * 0, positive values and codes without a text.
 */
NUX_API const char *NUX_GetErrorString(int32_t code);

/* ---- secret keys ----------------------------------------------------------
 * ToBinary writes the 264-byte image (out null: only *out_len); DecodeKey
 * writes the record's key_length bytes, at most 256. */
/**
 * Allocates a zero-filled key record. Works in every state.
 * @return the record, or null when memory runs out.
 */
NUX_API NUX_SECRET_KEY *NUX_SKEY_SecretKey_New(void);

/**
 * Wipes and releases a key record. Works in every state.
 * @param key the record (null is ignored).
 */
NUX_API void    NUX_SKEY_SecretKey_Free(NUX_SECRET_KEY *key);

/**
 * Copies all 264 bytes of a key record. Works in every state.
 * @param dst the destination record.
 * @param src the source record.
 * @return NUX_OK (0); NUX_ERR_INVALID_INPUT (-10) when either is null.
 */
NUX_API int32_t NUX_SKEY_SecretKey_Copy(NUX_SECRET_KEY *dst, const NUX_SECRET_KEY *src);

/**
 * Writes the record's 264-byte image (the record byte for byte).
 * @param out the image's buffer (264 bytes), or null to learn the length only.
 * @param out_len receives 264.
 * @param key the record.
 * @return NUX_OK (0); NUX_ERR_INVALID_INPUT (-10) for a null out_len or key;
 * NUX_ERR_ERROR_STATE (-32) or NUX_ERR_FINALIZED_STATE (-33) in those states.
 */
NUX_API int32_t NUX_SKEY_SecretKey_ToBinary(uint8_t *out, uint32_t *out_len, const NUX_SECRET_KEY *key);

/**
 * Restores a record from its image: image_len bytes over the start of the
 * record.
 * @param key the record.
 * @param image the image.
 * @param image_len its length, at most 264.
 * @return NUX_OK (0); NUX_ERR_INVALID_INPUT (-10) for a null pointer or an
 * image longer than the record; NUX_ERR_ERROR_STATE (-32) or
 * NUX_ERR_FINALIZED_STATE (-33) in those states.
 */
NUX_API int32_t NUX_SKEY_SecretKey_FromBinary(NUX_SECRET_KEY *key, const uint8_t *image, uint32_t image_len);

/**
 * Stores key bytes in a record for a cipher or MAC id.
 * @param key the record.
 * @param alg_id a cipher id (below 256) or a MAC id.
 * @param bytes the key bytes.
 * @param len their number, at most 255 and at most the cipher's largest key.
 * @return NUX_OK (0); NUX_ERR_INVALID_INPUT (-10) for a null pointer or a
 * length above 255; NUX_ERR_CIPHER_KEY_LENGTH_INVALID (-112) for a length above
 * the cipher's maximum; NUX_ERR_CIPHER_ID_UNKNOWN (-100),
 * NUX_ERR_MAC_ID_UNKNOWN (-310); in approved mode NUX_ERR_CIPHER_ID_UNSUPPORTED
 * (-104) or NUX_ERR_MAC_ID_UNSUPPORTED (-311); NUX_ERR_ERROR_STATE (-32) or
 * NUX_ERR_FINALIZED_STATE (-33) in those states.
 */
NUX_API int32_t NUX_SKEY_SecretKey_EncodeKey(NUX_SECRET_KEY *key, int32_t alg_id, const uint8_t *bytes, uint32_t len);

/**
 * Reads the id and the key bytes back out of a record.
 * @param alg_id receives the record's id.
 * @param bytes receives key_length bytes (at most 256).
 * @param len receives the key length.
 * @param key the record.
 * @return NUX_OK (0); NUX_ERR_INVALID_INPUT (-10) for a null pointer or a
 * key_length above 256; the id's gate codes in approved mode (-100, -104, -310,
 * -311); NUX_ERR_MALLOC_FAILED (-12); NUX_ERR_ERROR_STATE (-32) or
 * NUX_ERR_FINALIZED_STATE (-33) in those states.
 */
NUX_API int32_t NUX_SKEY_SecretKey_DecodeKey(int32_t *alg_id, uint8_t *bytes, uint32_t *len, const NUX_SECRET_KEY *key);

/**
 * Fills a record with random key bytes from the random service.
 * @param key the record.
 * @param alg_id a cipher id (below 256) or a MAC id.
 * @param len the key length in bytes, 0 for the algorithm's default.
 * @return NUX_OK (0); NUX_ERR_INVALID_INPUT (-10) for a null record;
 * NUX_ERR_CIPHER_KEY_LENGTH_INVALID (-112) for a length outside the algorithm's
 * range or off its step; NUX_ERR_CIPHER_ID_UNKNOWN (-100),
 * NUX_ERR_MAC_ID_UNKNOWN (-310); in approved mode -104 or -311;
 * NUX_ERR_MALLOC_FAILED (-12); the random service's codes (-22, -23 and the
 * DRBG's -801 to -803); NUX_ERR_ERROR_STATE (-32) or NUX_ERR_FINALIZED_STATE
 * (-33) in those states.
 */
NUX_API int32_t NUX_SKEY_GenerateKey(NUX_SECRET_KEY *key, int32_t alg_id, uint32_t len);

/* ---- ciphers ----------------------------------------------------------------
 * Largest outputs (B: the cipher's block size, at most 32; 1 for RC4):
 *   NUX_CIPHER_CTX_ToBinary      4580 bytes (the record).
 *   NUX_Cipher_Encrypt_Update,
 *   NUX_Cipher_Decrypt_Update    in_len + B: whole blocks (CFB/OFB:
 *                                segments) of what is pending and in; the
 *                                rest waits in the context. CTR decryption
 *                                writes in_len.
 *   NUX_Cipher_Encrypt_Final     B (the padded last block; nothing without
 *                                padding, or -120 when bytes are pending).
 *   NUX_Cipher_Encrypt           in_len + B.      NUX_Cipher_Decrypt  in_len.
 * NUX_Cipher_Decrypt_Final writes no data: *pad_len is how many bytes at
 * the end of what Decrypt_Update returned are padding (0 without padding),
 * to be dropped. A streaming caller therefore holds back the last block it
 * got from Update until Final has said how much of it is padding. Both
 * Final functions clear the context whatever their result (unless the
 * module's state refuses the call). */
/**
 * Allocates a zero-filled cipher context. Works in every state.
 * @return the context, or null when memory runs out.
 */
NUX_API NUX_CIPHER_CTX *NUX_CIPHER_CTX_New(void);

/**
 * Wipes and releases a cipher context. Works in every state.
 * @param ctx the context (null is ignored).
 */
NUX_API void    NUX_CIPHER_CTX_Free(NUX_CIPHER_CTX *ctx);

/**
 * Writes the context's 4580-byte image (key schedule included: keep it as
 * secret as the key).
 * @param out the image's buffer (4580 bytes).
 * @param out_len receives 4580.
 * @param ctx the context.
 * @return NUX_OK (0); NUX_ERR_INVALID_INPUT (-10) for a null pointer;
 * NUX_ERR_ERROR_STATE (-32) or NUX_ERR_FINALIZED_STATE (-33) in those states.
 */
NUX_API int32_t NUX_CIPHER_CTX_ToBinary(uint8_t *out, uint32_t *out_len, const NUX_CIPHER_CTX *ctx);

/**
 * Restores a context from its image: image_len bytes over its start.
 * @param ctx the context.
 * @param image the image.
 * @param image_len its length, at most 4580.
 * @return NUX_OK (0); NUX_ERR_INVALID_INPUT (-10) for a null pointer or an
 * image longer than the context; NUX_ERR_ERROR_STATE (-32) or
 * NUX_ERR_FINALIZED_STATE (-33) in those states.
 */
NUX_API int32_t NUX_CIPHER_CTX_FromBinary(NUX_CIPHER_CTX *ctx, const uint8_t *image, uint32_t image_len);

/**
 * Starts an encryption in steps.
 * @param ctx the context to set up.
 * @param key the key record, made for cipher_id.
 * @param cipher_id the cipher (NUX_CIPHER_*).
 * @param params mode, IV, segment size (CFB and OFB, in bytes), padding and the
 * extra value (RC2's effective key bits, RC5's rounds).
 * @return NUX_OK (0); NUX_ERR_INVALID_INPUT (-10) for a null pointer;
 * NUX_ERR_CIPHER_ID_UNKNOWN (-100), NUX_ERR_CIPHER_MODE_UNKNOWN (-101),
 * NUX_ERR_CIPHER_PADDING_UNKNOWN (-102), NUX_ERR_CIPHER_IV_LENGTH_INVALID
 * (-110), NUX_ERR_CIPHER_MODE_SIZE_INVALID (-111) for a segment size the mode
 * does not take, NUX_ERR_CIPHER_KEY_LENGTH_INVALID (-112);
 * NUX_ERR_ENCBLOB_MISMATCH (-41) when the key record was made for another id (a
 * "%d, %d" line on stderr says which); in approved mode
 * NUX_ERR_CIPHER_ID_UNSUPPORTED (-104); NUX_ERR_LOAD_NEAT_FAILED (-130) or
 * NUX_ERR_LOAD_NES_FAILED (-131) for the sibling-library ciphers;
 * NUX_ERR_MALLOC_FAILED (-12); NUX_ERR_ERROR_STATE (-32) or
 * NUX_ERR_FINALIZED_STATE (-33) in those states.
 */
NUX_API int32_t NUX_Cipher_Encrypt_Init(NUX_CIPHER_CTX *ctx, const NUX_SECRET_KEY *key, int32_t cipher_id, const NUX_CIPHER_PARAMS *params);

/**
 * Encrypts more data: writes the whole blocks (CFB and OFB: segments) of what
 * was pending and in; the rest waits in the context.
 * @param ctx the context from Init.
 * @param out receives the output (room for in_len + B bytes).
 * @param out_len receives the number of bytes written.
 * @param in the input.
 * @param in_len its length.
 * @return NUX_OK (0); NUX_ERR_INVALID_INPUT (-10) for a null pointer or an
 * inconsistent context; NUX_ERR_CIPHER_ID_UNKNOWN (-100) for a context that was
 * not set up (or was cleared by Final); NUX_ERR_ERROR_STATE (-32) or
 * NUX_ERR_FINALIZED_STATE (-33) in those states.
 */
NUX_API int32_t NUX_Cipher_Encrypt_Update(NUX_CIPHER_CTX *ctx, uint8_t *out, uint32_t *out_len, const uint8_t *in, uint32_t in_len);

/**
 * Ends an encryption: pads and encrypts the pending bytes, and clears the
 * context whatever the result.
 * @param ctx the context.
 * @param out receives the last block (B bytes), nothing without padding.
 * @param out_len receives its length.
 * @return NUX_OK (0); NUX_ERR_INVALID_INPUT (-10) for a null pointer or an
 * inconsistent context; NUX_ERR_CIPHER_ID_UNKNOWN (-100) for a context that was
 * not set up; NUX_ERR_CIPHER_ENCRYPT_FAILED (-120) when bytes are pending
 * without padding; NUX_ERR_ERROR_STATE (-32) or NUX_ERR_FINALIZED_STATE (-33)
 * in those states (the context is then left as it was).
 */
NUX_API int32_t NUX_Cipher_Encrypt_Final(NUX_CIPHER_CTX *ctx, uint8_t *out, uint32_t *out_len);

/**
 * Encrypts a whole message in one call (out: room for in_len + B bytes).
 * @param out receives the output.
 * @param out_len receives its length.
 * @param in the input.
 * @param in_len its length.
 * @param key the key record, made for cipher_id.
 * @param cipher_id the cipher (NUX_CIPHER_*).
 * @param params mode, IV, segment size, padding and extra value as for Init.
 * @return NUX_OK (0); NUX_ERR_INVALID_INPUT (-10) for a null pointer;
 * NUX_ERR_CIPHER_ID_UNKNOWN (-100), NUX_ERR_CIPHER_MODE_UNKNOWN (-101),
 * NUX_ERR_CIPHER_PADDING_UNKNOWN (-102), NUX_ERR_CIPHER_IV_LENGTH_INVALID
 * (-110), NUX_ERR_CIPHER_MODE_SIZE_INVALID (-111) for a segment size the mode
 * does not take, NUX_ERR_CIPHER_KEY_LENGTH_INVALID (-112);
 * NUX_ERR_ENCBLOB_MISMATCH (-41) when the key record was made for another id (a
 * "%d, %d" line on stderr says which); in approved mode
 * NUX_ERR_CIPHER_ID_UNSUPPORTED (-104); NUX_ERR_LOAD_NEAT_FAILED (-130) or
 * NUX_ERR_LOAD_NES_FAILED (-131) for the sibling-library ciphers;
 * NUX_ERR_MALLOC_FAILED (-12); NUX_ERR_CIPHER_ENCRYPT_FAILED (-120) for a
 * partial block without padding; NUX_ERR_ERROR_STATE (-32) or
 * NUX_ERR_FINALIZED_STATE (-33) in those states.
 */
NUX_API int32_t NUX_Cipher_Encrypt(uint8_t *out, uint32_t *out_len, const uint8_t *in, uint32_t in_len, const NUX_SECRET_KEY *key, int32_t cipher_id, const NUX_CIPHER_PARAMS *params);

/**
 * Starts a decryption in steps.
 * @param ctx the context to set up.
 * @param key the key record, made for cipher_id.
 * @param cipher_id the cipher (NUX_CIPHER_*).
 * @param params mode, IV, segment size (CFB and OFB, in bytes), padding and the
 * extra value (RC2's effective key bits, RC5's rounds).
 * @return NUX_OK (0); NUX_ERR_INVALID_INPUT (-10) for a null pointer;
 * NUX_ERR_CIPHER_ID_UNKNOWN (-100), NUX_ERR_CIPHER_MODE_UNKNOWN (-101),
 * NUX_ERR_CIPHER_PADDING_UNKNOWN (-102), NUX_ERR_CIPHER_IV_LENGTH_INVALID
 * (-110), NUX_ERR_CIPHER_MODE_SIZE_INVALID (-111) for a segment size the mode
 * does not take, NUX_ERR_CIPHER_KEY_LENGTH_INVALID (-112);
 * NUX_ERR_ENCBLOB_MISMATCH (-41) when the key record was made for another id (a
 * "%d, %d" line on stderr says which); in approved mode
 * NUX_ERR_CIPHER_ID_UNSUPPORTED (-104); NUX_ERR_LOAD_NEAT_FAILED (-130) or
 * NUX_ERR_LOAD_NES_FAILED (-131) for the sibling-library ciphers;
 * NUX_ERR_MALLOC_FAILED (-12); NUX_ERR_ERROR_STATE (-32) or
 * NUX_ERR_FINALIZED_STATE (-33) in those states.
 */
NUX_API int32_t NUX_Cipher_Decrypt_Init(NUX_CIPHER_CTX *ctx, const NUX_SECRET_KEY *key, int32_t cipher_id, const NUX_CIPHER_PARAMS *params);

/**
 * Decrypts more data: writes the whole blocks (CFB and OFB: segments) of what
 * was pending and in; CTR writes in_len bytes.
 * @param ctx the context from Init.
 * @param out receives the output (room for in_len + B bytes).
 * @param out_len receives the number of bytes written.
 * @param in the input.
 * @param in_len its length.
 * @return NUX_OK (0); NUX_ERR_INVALID_INPUT (-10) for a null pointer or an
 * inconsistent context; NUX_ERR_CIPHER_ID_UNKNOWN (-100) for a context that was
 * not set up (or was cleared by Final); NUX_ERR_ERROR_STATE (-32) or
 * NUX_ERR_FINALIZED_STATE (-33) in those states.
 */
NUX_API int32_t NUX_Cipher_Decrypt_Update(NUX_CIPHER_CTX *ctx, uint8_t *out, uint32_t *out_len, const uint8_t *in, uint32_t in_len);

/**
 * Ends a decryption: checks the padding of the last block Update wrote and says
 * how many of its bytes to drop; clears the context whatever the result.
 * Zero-byte padding is never removed.
 * @param ctx the context.
 * @param pad_len receives the padding's length (0 without padding).
 * @return NUX_OK (0); NUX_ERR_INVALID_INPUT (-10) for a null pointer or an
 * inconsistent context; NUX_ERR_CIPHER_ID_UNKNOWN (-100) for a context that was
 * not set up; NUX_ERR_CIPHER_PADDING_INVALID (-103) for bad padding;
 * NUX_ERR_CIPHER_DECRYPT_FAILED (-121) when bytes are pending;
 * NUX_ERR_ERROR_STATE (-32) or NUX_ERR_FINALIZED_STATE (-33) in those states.
 */
NUX_API int32_t NUX_Cipher_Decrypt_Final(NUX_CIPHER_CTX *ctx, uint32_t *pad_len);

/**
 * Decrypts a whole message in one call and removes its padding (out: room for
 * in_len bytes).
 * @param out receives the output.
 * @param out_len receives its length.
 * @param in the input.
 * @param in_len its length.
 * @param key the key record, made for cipher_id.
 * @param cipher_id the cipher (NUX_CIPHER_*).
 * @param params mode, IV, segment size, padding and extra value as for Init.
 * @return NUX_OK (0); NUX_ERR_INVALID_INPUT (-10) for a null pointer;
 * NUX_ERR_CIPHER_ID_UNKNOWN (-100), NUX_ERR_CIPHER_MODE_UNKNOWN (-101),
 * NUX_ERR_CIPHER_PADDING_UNKNOWN (-102), NUX_ERR_CIPHER_IV_LENGTH_INVALID
 * (-110), NUX_ERR_CIPHER_MODE_SIZE_INVALID (-111) for a segment size the mode
 * does not take, NUX_ERR_CIPHER_KEY_LENGTH_INVALID (-112);
 * NUX_ERR_ENCBLOB_MISMATCH (-41) when the key record was made for another id (a
 * "%d, %d" line on stderr says which); in approved mode
 * NUX_ERR_CIPHER_ID_UNSUPPORTED (-104); NUX_ERR_LOAD_NEAT_FAILED (-130) or
 * NUX_ERR_LOAD_NES_FAILED (-131) for the sibling-library ciphers;
 * NUX_ERR_MALLOC_FAILED (-12); NUX_ERR_CIPHER_PADDING_INVALID (-103);
 * NUX_ERR_CIPHER_DECRYPT_FAILED (-121) for a partial block; NUX_ERR_ERROR_STATE
 * (-32) or NUX_ERR_FINALIZED_STATE (-33) in those states.
 */
NUX_API int32_t NUX_Cipher_Decrypt(uint8_t *out, uint32_t *out_len, const uint8_t *in, uint32_t in_len, const NUX_SECRET_KEY *key, int32_t cipher_id, const NUX_CIPHER_PARAMS *params);

/**
 * Sets the file of the sibling library that implements NEAT (ids 21, 22) or NES
 * (31); it is loaded on the cipher's next use.
 * @param cipher_id NUX_CIPHER_NEAT or NUX_CIPHER_NES.
 * @param path the library file (its first 255 characters are kept).
 * @return NUX_OK (0); NUX_ERR_INVALID_INPUT (-10) for another id (22 included)
 * or a null path; NUX_ERR_ERROR_STATE (-32) or NUX_ERR_FINALIZED_STATE (-33) in
 * those states.
 */
NUX_API int32_t NUX_Cipher_Set_Path(int32_t cipher_id, const char *path);

/* ---- hashes -------------------------------------------------------------
 * NUX_Hash and NUX_Hash_Final write the digest, at most 64 bytes (the
 * context's digest_length); NUX_HASH_CTX_ToBinary the 224-byte record. */
/**
 * Allocates a zero-filled hash context. Works in every state.
 * @return the context, or null when memory runs out.
 */
NUX_API NUX_HASH_CTX *NUX_HASH_CTX_New(void);

/**
 * Wipes and releases a hash context. Works in every state.
 * @param ctx the context (null is ignored).
 */
NUX_API void    NUX_HASH_CTX_Free(NUX_HASH_CTX *ctx);

/**
 * Writes the context's 224-byte image, from which the digest can be continued
 * later.
 * @param out the image's buffer (224 bytes).
 * @param out_len receives 224.
 * @param ctx the context.
 * @return NUX_OK (0); NUX_ERR_INVALID_INPUT (-10) for a null pointer;
 * NUX_ERR_ERROR_STATE (-32) or NUX_ERR_FINALIZED_STATE (-33) in those states.
 */
NUX_API int32_t NUX_HASH_CTX_ToBinary(uint8_t *out, uint32_t *out_len, const NUX_HASH_CTX *ctx);

/**
 * Restores a context from its image: image_len bytes over its start.
 * @param ctx the context.
 * @param image the image.
 * @param image_len its length, at most 224.
 * @return NUX_OK (0); NUX_ERR_INVALID_INPUT (-10) for a null pointer or an
 * image longer than the context; NUX_ERR_ERROR_STATE (-32) or
 * NUX_ERR_FINALIZED_STATE (-33) in those states.
 */
NUX_API int32_t NUX_HASH_CTX_FromBinary(NUX_HASH_CTX *ctx, const uint8_t *image, uint32_t image_len);

/**
 * The digest of a whole message in one call.
 * @param out receives the digest (at most 64 bytes).
 * @param out_len receives its length.
 * @param data the message (may be null when data_len is 0).
 * @param data_len its length.
 * @param hash_id the hash (NUX_HASH_*).
 * @return NUX_OK (0); NUX_ERR_INVALID_INPUT (-10) for a null pointer;
 * NUX_ERR_HASH_ID_UNKNOWN (-200); in approved mode NUX_ERR_HASH_ID_UNSUPPORTED
 * (-201); NUX_ERR_ERROR_STATE (-32) or NUX_ERR_FINALIZED_STATE (-33) in those
 * states.
 */
NUX_API int32_t NUX_Hash(uint8_t *out, uint32_t *out_len, const uint8_t *data, uint32_t data_len, int32_t hash_id);

/**
 * Starts a digest in steps.
 * @param ctx the context to set up.
 * @param hash_id the hash (NUX_HASH_*).
 * @return NUX_OK (0); NUX_ERR_INVALID_INPUT (-10) for a null context;
 * NUX_ERR_HASH_ID_UNKNOWN (-200); in approved mode NUX_ERR_HASH_ID_UNSUPPORTED
 * (-201); NUX_ERR_ERROR_STATE (-32) or NUX_ERR_FINALIZED_STATE (-33) in those
 * states.
 */
NUX_API int32_t NUX_Hash_Init(NUX_HASH_CTX *ctx, int32_t hash_id);

/**
 * Feeds more of the message.
 * @param ctx the context from Init.
 * @param data the bytes (may be null when data_len is 0).
 * @param data_len their number.
 * @return NUX_OK (0); NUX_ERR_INVALID_INPUT (-10) for a null context;
 * NUX_ERR_HASH_ID_UNKNOWN (-200) for a context that was not set up;
 * NUX_ERR_ERROR_STATE (-32) or NUX_ERR_FINALIZED_STATE (-33) in those states.
 */
NUX_API int32_t NUX_Hash_Update(NUX_HASH_CTX *ctx, const uint8_t *data, uint32_t data_len);

/**
 * Writes the digest and clears the context (a failing Final leaves it as it
 * was).
 * @param ctx the context.
 * @param out receives the digest (digest_length bytes, at most 64).
 * @param out_len receives its length.
 * @return NUX_OK (0); NUX_ERR_INVALID_INPUT (-10) for a null pointer;
 * NUX_ERR_HASH_ID_UNKNOWN (-200) for a context that was not set up;
 * NUX_ERR_ERROR_STATE (-32) or NUX_ERR_FINALIZED_STATE (-33) in those states.
 */
NUX_API int32_t NUX_Hash_Final(NUX_HASH_CTX *ctx, uint8_t *out, uint32_t *out_len);

/* ---- MACs; extra points to one uint32_t (RC2/RC5 CBC-MAC only) ---------
 * NUX_MAC and NUX_MAC_Final write the MAC, at most 64 bytes (HMAC: the
 * hash's digest; CBC-MAC: one block; MD5-MAC: 8 bytes);
 * NUX_MAC_CTX_ToBinary the 4592-byte record. */
/**
 * Allocates a zero-filled MAC context. Works in every state.
 * @return the context, or null when memory runs out.
 */
NUX_API NUX_MAC_CTX *NUX_MAC_CTX_New(void);

/**
 * Wipes and releases a MAC context. Works in every state.
 * @param ctx the context (null is ignored).
 */
NUX_API void    NUX_MAC_CTX_Free(NUX_MAC_CTX *ctx);

/**
 * Writes the context's 4592-byte image (it holds the key's working state: keep
 * it as secret as the key).
 * @param out the image's buffer (4592 bytes).
 * @param out_len receives 4592.
 * @param ctx the context.
 * @return NUX_OK (0); NUX_ERR_INVALID_INPUT (-10) for a null pointer;
 * NUX_ERR_ERROR_STATE (-32) or NUX_ERR_FINALIZED_STATE (-33) in those states.
 */
NUX_API int32_t NUX_MAC_CTX_ToBinary(uint8_t *out, uint32_t *out_len, const NUX_MAC_CTX *ctx);

/**
 * Restores a context from its image: image_len bytes over its start.
 * @param ctx the context.
 * @param image the image.
 * @param image_len its length, at most 4592.
 * @return NUX_OK (0); NUX_ERR_INVALID_INPUT (-10) for a null pointer or an
 * image longer than the context; NUX_ERR_ERROR_STATE (-32) or
 * NUX_ERR_FINALIZED_STATE (-33) in those states.
 */
NUX_API int32_t NUX_MAC_CTX_FromBinary(NUX_MAC_CTX *ctx, const uint8_t *image, uint32_t image_len);

/**
 * The MAC of a whole message in one call.
 * @param out receives the MAC (at most 64 bytes).
 * @param out_len receives its length.
 * @param data the message.
 * @param data_len its length.
 * @param key the key record, made for mac_id.
 * @param mac_id the MAC (NUX_MAC_*).
 * @param extra a uint32_t with RC2's effective key bits or RC5's rounds (RC2
 * and RC5 CBC-MAC only; otherwise null).
 * @return NUX_OK (0); NUX_ERR_INVALID_INPUT (-10) for a null pointer or a
 * missing extra value; NUX_ERR_MAC_ID_UNKNOWN (-310); NUX_ERR_CBCMAC_ID_UNKNOWN
 * (-320) for a CBC-MAC over a cipher it does not take; NUX_ERR_ENCBLOB_MISMATCH
 * (-41) when the key record was made for another id (a "%d, %d" line on
 * stderr); NUX_ERR_CIPHER_KEY_LENGTH_INVALID (-112) and the key schedules'
 * codes for CBC-MAC keys; in approved mode NUX_ERR_MAC_ID_UNSUPPORTED (-311);
 * NUX_ERR_MALLOC_FAILED (-12); NUX_ERR_ERROR_STATE (-32) or
 * NUX_ERR_FINALIZED_STATE (-33) in those states.
 */
NUX_API int32_t NUX_MAC(uint8_t *out, uint32_t *out_len, const uint8_t *data, uint32_t data_len, const NUX_SECRET_KEY *key, int32_t mac_id, const void *extra);

/**
 * Starts a MAC in steps.
 * @param ctx the context to set up.
 * @param key the key record, made for mac_id.
 * @param mac_id the MAC (NUX_MAC_*).
 * @param extra a uint32_t with RC2's effective key bits or RC5's rounds (RC2
 * and RC5 CBC-MAC only; otherwise null).
 * @return NUX_OK (0); NUX_ERR_INVALID_INPUT (-10) for a null pointer or a
 * missing extra value; NUX_ERR_MAC_ID_UNKNOWN (-310); NUX_ERR_CBCMAC_ID_UNKNOWN
 * (-320) for a CBC-MAC over a cipher it does not take; NUX_ERR_ENCBLOB_MISMATCH
 * (-41) when the key record was made for another id (a "%d, %d" line on
 * stderr); NUX_ERR_CIPHER_KEY_LENGTH_INVALID (-112) and the key schedules'
 * codes for CBC-MAC keys; in approved mode NUX_ERR_MAC_ID_UNSUPPORTED (-311);
 * NUX_ERR_MALLOC_FAILED (-12); NUX_ERR_ERROR_STATE (-32) or
 * NUX_ERR_FINALIZED_STATE (-33) in those states.
 */
NUX_API int32_t NUX_MAC_Init(NUX_MAC_CTX *ctx, const NUX_SECRET_KEY *key, int32_t mac_id, const void *extra);

/**
 * Feeds more of the message.
 * @param ctx the context from Init.
 * @param data the bytes.
 * @param data_len their number.
 * @return NUX_OK (0); NUX_ERR_INVALID_INPUT (-10) for a null pointer or an
 * inconsistent context; NUX_ERR_MAC_ID_UNKNOWN (-310) for a context that was
 * not set up; NUX_ERR_ERROR_STATE (-32) or NUX_ERR_FINALIZED_STATE (-33) in
 * those states.
 */
NUX_API int32_t NUX_MAC_Update(NUX_MAC_CTX *ctx, const uint8_t *data, uint32_t data_len);

/**
 * Writes the MAC and clears the context whatever the result.
 * @param ctx the context.
 * @param out receives the MAC (at most 64 bytes).
 * @param out_len receives its length.
 * @return NUX_OK (0); NUX_ERR_INVALID_INPUT (-10) for a null pointer or an
 * inconsistent context; NUX_ERR_MAC_ID_UNKNOWN (-310) for a context that was
 * not set up; NUX_ERR_ERROR_STATE (-32) or NUX_ERR_FINALIZED_STATE (-33) in
 * those states.
 */
NUX_API int32_t NUX_MAC_Final(NUX_MAC_CTX *ctx, uint8_t *out, uint32_t *out_len);

/* ---- random numbers --------------------------------------------------------
 * NUX_GetRandom writes exactly len bytes. */
/**
 * Instantiates the random service's Hash_DRBG anew with a personalization
 * string (with null, only when it is not running yet).
 * @param personalization the string, or null for none.
 * @param len its length in bytes.
 * @return NUX_OK (0); the DRBG's codes NUX_ERR_DRBG_TYPE (-801),
 * NUX_ERR_DRBG_STRENGTH_TOO_HIGH (-802), NUX_ERR_DRBG_NO_ENTROPY (-803);
 * NUX_ERR_MALLOC_FAILED (-12); NUX_ERR_ERROR_STATE (-32) or
 * NUX_ERR_FINALIZED_STATE (-33) in those states.
 */
NUX_API int32_t NUX_InitRandom(const uint8_t *personalization, uint32_t len);

/**
 * Reseeds the random service from fresh entropy (prediction resistance).
 * @return NUX_OK (0); NUX_ERR_DRBG_NO_ENTROPY (-803); NUX_ERR_MALLOC_FAILED
 * (-12); the instantiation's codes on first use (-801 to -803);
 * NUX_ERR_ERROR_STATE (-32) or NUX_ERR_FINALIZED_STATE (-33) in those states.
 */
NUX_API int32_t NUX_UpdateRandom(void);

/**
 * Writes random bytes from the random service, whose blocks pass a continuous
 * test; it reseeds itself every 100,000 bytes.
 * @param out receives exactly len bytes.
 * @param len their number.
 * @return NUX_OK (0); NUX_ERR_INVALID_INPUT (-10) for a null out;
 * NUX_ERR_SELFTEST_FAILED (-22) when a block repeats the one before and
 * NUX_ERR_RNG_GENERATE_FAILED (-23) when a draw fails (both put the module in
 * its error state); the instantiation's codes on first use (-801 to -803, -12);
 * NUX_ERR_ERROR_STATE (-32) or NUX_ERR_FINALIZED_STATE (-33) in those states.
 */
NUX_API int32_t NUX_GetRandom(uint8_t *out, uint32_t len);

/* ---- public-key objects ------------------------------------------------
 * Images are DER (PKCS #1 RSAPrivateKey and RSAPublicKey for RSA; one
 * INTEGER for the other keys but EC public keys, an OCTET STRING with the
 * uncompressed point; parameters as SEQUENCEs of INTEGERs, EC parameters as
 * the curve's OBJECT IDENTIFIER). Encode and ToBinary with out null store
 * an upper bound of the length in *out_len; with out they write the
 * encoding (out must hold that bound) and store its exact length.
 * EncodeKey and DecodeKey copy one object into another: EncodeKey refuses a
 * key that approved mode does not admit (-755, destination untouched);
 * DecodeKey copies it and then answers -755, the key staying copied. */
/**
 * Allocates an empty parameters object. Works in every state.
 * @return the object, or null when memory runs out.
 */
NUX_API NUX_PKEY_PARAMETERS *NUX_PKEY_Parameters_New(void);

/**
 * Releases the object's parameters and leaves it empty (still allocated). Works
 * in every state.
 * @param params the object (null is ignored).
 */
NUX_API void    NUX_PKEY_Parameters_Reset(NUX_PKEY_PARAMETERS *params);

/**
 * Releases the object's parameters and the object. Works in every state.
 * @param params the object (null is ignored).
 */
NUX_API void    NUX_PKEY_Parameters_Free(NUX_PKEY_PARAMETERS *params);

/**
 * Copies parameters into another object (through their DER). Works in every
 * state.
 * @param dst the destination (what it held is released).
 * @param src the source.
 * @return NUX_OK (0); NUX_ERR_INVALID_INPUT (-10) for a null pointer or an
 * empty source; NUX_ERR_PKEY_ID_UNKNOWN (-750); the encoding's codes;
 * NUX_ERR_MALLOC_FAILED (-12).
 */
NUX_API int32_t NUX_PKEY_Parameters_Copy(NUX_PKEY_PARAMETERS *dst, const NUX_PKEY_PARAMETERS *src);

/**
 * The algorithm of a parameters object.
 * @param alg_id receives the object's algorithm id (NUX_PKEY_*).
 * @param params the object.
 * @return NUX_OK (0); NUX_ERR_INVALID_INPUT (-10) for a null pointer;
 * NUX_ERR_ERROR_STATE (-32) or NUX_ERR_FINALIZED_STATE (-33) in those states.
 */
NUX_API int32_t NUX_PKEY_Parameters_GetInfo(int32_t *alg_id, const NUX_PKEY_PARAMETERS *params);

/**
 * The parameters' DER: a SEQUENCE of INTEGERs (p, q, g), or the curve's OBJECT
 * IDENTIFIER for ECDSA and EC-KCDSA.
 * @param out receives the DER, or null to learn an upper bound of its length.
 * @param out_len receives the bound (out null) or the exact length.
 * @param params the object.
 * @return NUX_OK (0); NUX_ERR_INVALID_INPUT (-10) for a null pointer or a
 * missing integer; NUX_ERR_PKEY_ID_UNKNOWN (-750); in approved mode
 * NUX_ERR_PKEY_ID_UNSUPPORTED (-755) for DSA, ECDSA and EC-KCDSA;
 * NUX_ERR_MALLOC_FAILED (-12); NUX_ERR_ERROR_STATE (-32) or
 * NUX_ERR_FINALIZED_STATE (-33) in those states.
 */
NUX_API int32_t NUX_PKEY_Parameters_Encode(uint8_t *out, uint32_t *out_len, const NUX_PKEY_PARAMETERS *params);

/**
 * Fills a parameters object from DER (what it held is released).
 * @param params the object.
 * @param alg_id the algorithm (NUX_PKEY_DH, DSA, KCDSA, ECDSA, ECKCDSA).
 * @param der the DER.
 * @param der_len its length.
 * @return NUX_OK (0); NUX_ERR_INVALID_INPUT (-10) for a null pointer;
 * NUX_ERR_PKEY_ID_UNKNOWN (-750) (RSA has no parameters); NUX_ERR_ASN1_DATA_BAD
 * (-80), NUX_ERR_ASN1_LENGTH_BAD (-81) for malformed DER;
 * NUX_ERR_EC_CURVE_NOT_IMPLEMENTED (-574) for an unknown curve; in approved
 * mode NUX_ERR_PKEY_ID_UNSUPPORTED (-755); NUX_ERR_MALLOC_FAILED (-12);
 * NUX_ERR_ERROR_STATE (-32) or NUX_ERR_FINALIZED_STATE (-33) in those states.
 */
NUX_API int32_t NUX_PKEY_Parameters_Decode(NUX_PKEY_PARAMETERS *params, int32_t alg_id, const uint8_t *der, uint32_t der_len);

/**
 * Allocates an empty private key object. Works in every state.
 * @return the object, or null when memory runs out.
 */
NUX_API NUX_PKEY_PRIVATE_KEY *NUX_PKEY_PrivateKey_New(void);

/**
 * Wipes and releases the key and the object. Works in every state.
 * @param key the object (null is ignored).
 */
NUX_API void    NUX_PKEY_PrivateKey_Free(NUX_PKEY_PRIVATE_KEY *key);

/**
 * Copies a private key into another object (through its DER). Works in every
 * state.
 * @param dst the destination (what it held is released).
 * @param src the source.
 * @return NUX_OK (0); NUX_ERR_INVALID_INPUT (-10) for a null pointer or an
 * empty source; NUX_ERR_PKEY_ID_UNKNOWN (-750); NUX_ERR_MALLOC_FAILED (-12).
 */
NUX_API int32_t NUX_PKEY_PrivateKey_Copy(NUX_PKEY_PRIVATE_KEY *dst, const NUX_PKEY_PRIVATE_KEY *src);

/**
 * The algorithm of a private key object.
 * @param alg_id receives the object's algorithm id (NUX_PKEY_*).
 * @param key the object.
 * @return NUX_OK (0); NUX_ERR_INVALID_INPUT (-10) for a null pointer;
 * NUX_ERR_ERROR_STATE (-32) or NUX_ERR_FINALIZED_STATE (-33) in those states.
 */
NUX_API int32_t NUX_PKEY_PrivateKey_GetInfo(int32_t *alg_id, const NUX_PKEY_PRIVATE_KEY *key);

/**
 * The private key's DER: PKCS #1 RSAPrivateKey for RSA, one INTEGER for the
 * others. The image is as secret as the key.
 * @param out receives the DER, or null to learn an upper bound of its length.
 * @param out_len receives the bound (out null) or the exact length.
 * @param key the object.
 * @param params the key's parameters (not needed; may be null).
 * @return NUX_OK (0); NUX_ERR_INVALID_INPUT (-10) for a null pointer or a
 * missing integer; NUX_ERR_PKEY_ID_UNKNOWN (-750); NUX_ERR_MALLOC_FAILED (-12);
 * NUX_ERR_ERROR_STATE (-32) or NUX_ERR_FINALIZED_STATE (-33) in those states.
 */
NUX_API int32_t NUX_PKEY_PrivateKey_ToBinary(uint8_t *out, uint32_t *out_len, const NUX_PKEY_PRIVATE_KEY *key, const NUX_PKEY_PARAMETERS *params);

/**
 * Fills a private key object from DER (what it held is released).
 * @param key the object.
 * @param alg_id the algorithm (NUX_PKEY_*).
 * @param der the DER.
 * @param der_len its length.
 * @param params the key's parameters (not needed; may be null).
 * @return NUX_OK (0); NUX_ERR_INVALID_INPUT (-10) for a null pointer;
 * NUX_ERR_PKEY_ID_UNKNOWN (-750); NUX_ERR_ASN1_DATA_BAD (-80),
 * NUX_ERR_ASN1_LENGTH_BAD (-81) for malformed DER; NUX_ERR_MALLOC_FAILED (-12);
 * NUX_ERR_ERROR_STATE (-32) or NUX_ERR_FINALIZED_STATE (-33) in those states.
 */
NUX_API int32_t NUX_PKEY_PrivateKey_FromBinary(NUX_PKEY_PRIVATE_KEY *key, int32_t alg_id, const uint8_t *der, uint32_t der_len, const NUX_PKEY_PARAMETERS *params);

/**
 * Copies a private key that approved mode admits; a refused key leaves the
 * destination untouched.
 * @param dst the destination (what it held is released).
 * @param src the source.
 * @param params the key's parameters (EC public keys need them).
 * @return NUX_OK (0); NUX_ERR_INVALID_INPUT (-10) for a null pointer or an
 * empty source; NUX_ERR_PKEY_ID_UNKNOWN (-750); in approved mode
 * NUX_ERR_PKEY_ID_UNSUPPORTED (-755); NUX_ERR_MALLOC_FAILED (-12);
 * NUX_ERR_ERROR_STATE (-32) or NUX_ERR_FINALIZED_STATE (-33) in those states.
 */
NUX_API int32_t NUX_PKEY_PrivateKey_EncodeKey(NUX_PKEY_PRIVATE_KEY *dst, const NUX_PKEY_PRIVATE_KEY *src, const NUX_PKEY_PARAMETERS *params);

/**
 * Copies a private key, then asks approved mode about it: a refused key stays
 * copied and the answer is -755.
 * @param dst the destination (what it held is released).
 * @param src the source.
 * @param params the key's parameters (EC public keys need them).
 * @return NUX_OK (0); NUX_ERR_INVALID_INPUT (-10) for a null pointer or an
 * empty source; NUX_ERR_PKEY_ID_UNKNOWN (-750); in approved mode
 * NUX_ERR_PKEY_ID_UNSUPPORTED (-755); NUX_ERR_MALLOC_FAILED (-12);
 * NUX_ERR_ERROR_STATE (-32) or NUX_ERR_FINALIZED_STATE (-33) in those states.
 */
NUX_API int32_t NUX_PKEY_PrivateKey_DecodeKey(NUX_PKEY_PRIVATE_KEY *dst, const NUX_PKEY_PRIVATE_KEY *src, const NUX_PKEY_PARAMETERS *params);

/**
 * Allocates an empty public key object. Works in every state.
 * @return the object, or null when memory runs out.
 */
NUX_API NUX_PKEY_PUBLIC_KEY *NUX_PKEY_PublicKey_New(void);

/**
 * Releases the key and the object. Works in every state.
 * @param key the object (null is ignored).
 */
NUX_API void    NUX_PKEY_PublicKey_Free(NUX_PKEY_PUBLIC_KEY *key);

/**
 * Copies a public key into another object (through its DER). Works in every
 * state.
 * @param dst the destination (what it held is released).
 * @param src the source.
 * @param params the key's parameters (EC keys need them).
 * @return NUX_OK (0); NUX_ERR_INVALID_INPUT (-10) for a null pointer, an empty
 * source or an EC key without parameters; NUX_ERR_PKEY_ID_UNKNOWN (-750); the
 * point encoding's codes (-571, -573); NUX_ERR_MALLOC_FAILED (-12).
 */
NUX_API int32_t NUX_PKEY_PublicKey_Copy(NUX_PKEY_PUBLIC_KEY *dst, const NUX_PKEY_PUBLIC_KEY *src, const NUX_PKEY_PARAMETERS *params);

/**
 * The algorithm of a public key object.
 * @param alg_id receives the object's algorithm id (NUX_PKEY_*).
 * @param key the object.
 * @return NUX_OK (0); NUX_ERR_INVALID_INPUT (-10) for a null pointer;
 * NUX_ERR_ERROR_STATE (-32) or NUX_ERR_FINALIZED_STATE (-33) in those states.
 */
NUX_API int32_t NUX_PKEY_PublicKey_GetInfo(int32_t *alg_id, const NUX_PKEY_PUBLIC_KEY *key);

/**
 * The public key's DER: PKCS #1 RSAPublicKey for RSA, an OCTET STRING with the
 * uncompressed point for ECDSA and EC-KCDSA, one INTEGER for the others.
 * @param out receives the DER, or null to learn an upper bound of its length.
 * @param out_len receives the bound (out null) or the exact length.
 * @param key the object.
 * @param params the key's parameters (EC keys need them).
 * @return NUX_OK (0); NUX_ERR_INVALID_INPUT (-10) for a null pointer, a missing
 * integer or an EC key without matching parameters; NUX_ERR_PKEY_ID_UNKNOWN
 * (-750); the point encoding's codes (-571, -573); NUX_ERR_MALLOC_FAILED (-12);
 * NUX_ERR_ERROR_STATE (-32) or NUX_ERR_FINALIZED_STATE (-33) in those states.
 */
NUX_API int32_t NUX_PKEY_PublicKey_ToBinary(uint8_t *out, uint32_t *out_len, const NUX_PKEY_PUBLIC_KEY *key, const NUX_PKEY_PARAMETERS *params);

/**
 * Fills a public key object from DER (what it held is released).
 * @param key the object.
 * @param alg_id the algorithm (NUX_PKEY_*).
 * @param der the DER.
 * @param der_len its length.
 * @param params the key's parameters (EC keys need them: the point is checked
 * to lie on their curve).
 * @return NUX_OK (0); NUX_ERR_INVALID_INPUT (-10) for a null pointer or an EC
 * key without matching parameters; NUX_ERR_PKEY_ID_UNKNOWN (-750);
 * NUX_ERR_ASN1_DATA_BAD (-80), NUX_ERR_ASN1_LENGTH_BAD (-81) for malformed DER;
 * NUX_ERR_EC_CONVERSION_BAD (-571) for a point that is not on the curve;
 * NUX_ERR_MALLOC_FAILED (-12); NUX_ERR_ERROR_STATE (-32) or
 * NUX_ERR_FINALIZED_STATE (-33) in those states.
 */
NUX_API int32_t NUX_PKEY_PublicKey_FromBinary(NUX_PKEY_PUBLIC_KEY *key, int32_t alg_id, const uint8_t *der, uint32_t der_len, const NUX_PKEY_PARAMETERS *params);

/**
 * Copies a public key that approved mode admits; a refused key leaves the
 * destination untouched.
 * @param dst the destination (what it held is released).
 * @param src the source.
 * @param params the key's parameters (EC public keys need them).
 * @return NUX_OK (0); NUX_ERR_INVALID_INPUT (-10) for a null pointer or an
 * empty source or an EC key without parameters; NUX_ERR_PKEY_ID_UNKNOWN (-750);
 * in approved mode NUX_ERR_PKEY_ID_UNSUPPORTED (-755); NUX_ERR_MALLOC_FAILED
 * (-12); NUX_ERR_ERROR_STATE (-32) or NUX_ERR_FINALIZED_STATE (-33) in those
 * states.
 */
NUX_API int32_t NUX_PKEY_PublicKey_EncodeKey(NUX_PKEY_PUBLIC_KEY *dst, const NUX_PKEY_PUBLIC_KEY *src, const NUX_PKEY_PARAMETERS *params);

/**
 * Copies a public key, then asks approved mode about it: a refused key stays
 * copied and the answer is -755.
 * @param dst the destination (what it held is released).
 * @param src the source.
 * @param params the key's parameters (EC public keys need them).
 * @return NUX_OK (0); NUX_ERR_INVALID_INPUT (-10) for a null pointer or an
 * empty source or an EC key without parameters; NUX_ERR_PKEY_ID_UNKNOWN (-750);
 * in approved mode NUX_ERR_PKEY_ID_UNSUPPORTED (-755); NUX_ERR_MALLOC_FAILED
 * (-12); NUX_ERR_ERROR_STATE (-32) or NUX_ERR_FINALIZED_STATE (-33) in those
 * states.
 */
NUX_API int32_t NUX_PKEY_PublicKey_DecodeKey(NUX_PKEY_PUBLIC_KEY *dst, const NUX_PKEY_PUBLIC_KEY *src, const NUX_PKEY_PARAMETERS *params);

/* ---- generation ------------------------------------------------------------
 * Parameters and key pairs from the module's own random generator (a fresh
 * prediction-resistant Hash_DRBG instance each call), and the key-pair
 * proof. */
/**
 * Generates new domain parameters: DH, DSA and KCDSA primes of the requested
 * lengths, or the named curve of ECDSA and EC-KCDSA.
 * @param params the object to fill (what it held is released).
 * @param alg_id NUX_PKEY_DH, NUX_PKEY_DSA, NUX_PKEY_KCDSA, NUX_PKEY_ECDSA or
 * NUX_PKEY_ECKCDSA.
 * @param info the request: p_length in bytes (DH 64, 128 or 256 with q_length
 * 20, 28 or 32; DSA 64, 128 or 256; KCDSA 128 or 256; approved mode: 256 only,
 * DH with q 28 or 32), or the curve id in p_length for the EC ids.
 * @return NUX_OK (0); NUX_ERR_INVALID_INPUT (-10) for a null pointer or a
 * request outside those sizes; NUX_ERR_PKEY_ID_UNKNOWN (-750) (RSA included);
 * NUX_ERR_EC_CURVE_NOT_IMPLEMENTED (-574) for an unknown curve; in approved
 * mode NUX_ERR_PKEY_ID_UNSUPPORTED (-755); the random generator's and the prime
 * test's codes; NUX_ERR_MALLOC_FAILED (-12); NUX_ERR_ERROR_STATE (-32) or
 * NUX_ERR_FINALIZED_STATE (-33) in those states.
 */
NUX_API int32_t NUX_PKEY_GenerateParameters(NUX_PKEY_PARAMETERS *params, int32_t alg_id, const NUX_PKEY_PARAMGEN_INFO *info);

/**
 * Generates a key pair; in approved mode the pair is tested (a signature, and
 * for RSA an encryption, round trip) before it is returned, and a failed test
 * puts the module in its error state.
 * @param priv the private key object to fill.
 * @param pub the public key object to fill.
 * @param alg_id the algorithm (NUX_PKEY_*).
 * @param params the parameters of every algorithm but RSA (same alg_id).
 * @param info RSA's request: modulus_length in bytes (128 or 256; approved mode
 * 256) and public_exponent (an odd value above 65537, else 65537 is used);
 * required for every algorithm, read for RSA only.
 * @return NUX_OK (0); NUX_ERR_INVALID_INPUT (-10) for a null pointer, an RSA
 * length outside those sizes, an even exponent, or missing or mismatched
 * parameters;
 * NUX_ERR_PKEY_ID_UNKNOWN (-750); in approved mode NUX_ERR_PKEY_ID_UNSUPPORTED
 * (-755); the pairwise test's codes (-1, -716 and the other scheme codes); the
 * random generator's and the prime test's codes; NUX_ERR_MALLOC_FAILED (-12);
 * NUX_ERR_ERROR_STATE (-32) or NUX_ERR_FINALIZED_STATE (-33) in those states.
 */
NUX_API int32_t NUX_PKEY_GenerateKeyPair(NUX_PKEY_PRIVATE_KEY *priv, NUX_PKEY_PUBLIC_KEY *pub, int32_t alg_id, const NUX_PKEY_PARAMETERS *params, const NUX_PKEY_KEYGEN_INFO *info);

/**
 * Checks that a private and a public key belong together.
 * @param priv the private key.
 * @param pub the public key.
 * @param params their parameters (every algorithm but RSA).
 * @return NUX_OK (0) when they do; NUX_ERR_RSA_KEYPAIR_INVALID (-603),
 * NUX_ERR_DH_KEYPAIR_INVALID (-613), NUX_ERR_DSA_KEYPAIR_INVALID (-623),
 * NUX_ERR_KCDSA_KEYPAIR_INVALID (-633), NUX_ERR_ECDSA_KEYPAIR_INVALID (-653) or
 * NUX_ERR_ECKCDSA_KEYPAIR_INVALID (-663) when they do not;
 * NUX_ERR_INVALID_INPUT (-10) for a null pointer, keys of two algorithms or
 * missing parameters; NUX_ERR_PKEY_ID_UNKNOWN (-750); in approved mode
 * NUX_ERR_PKEY_ID_UNSUPPORTED (-755); NUX_ERR_MALLOC_FAILED (-12);
 * NUX_ERR_ERROR_STATE (-32) or NUX_ERR_FINALIZED_STATE (-33) in those states.
 */
NUX_API int32_t NUX_PKEY_ProveKeyPair(const NUX_PKEY_PRIVATE_KEY *priv, const NUX_PKEY_PUBLIC_KEY *pub, const NUX_PKEY_PARAMETERS *params);

/* ---- public-key encryption ----------------------------------------------- */
/**
 * Encrypts a message with an RSA public key (RSAES-OAEP or RSAES-PKCS1-v1_5,
 * RFC 8017).
 * @param out receives the ciphertext, k bytes (k: the modulus length).
 * @param out_len receives k.
 * @param in the message.
 * @param in_len its length (OAEP: at most k - 2 hLen - 2; v1.5: k - 11).
 * @param key the RSA public key.
 * @param scheme_id NUX_PENC_RSAES_OAEP or NUX_PENC_RSAES_PKCS1_V15.
 * @param params not used by RSA (may be null).
 * @param oaep OAEP's hash_id, mgf_id (NUX_MGF_MGF1), mgf_hash (NUX_MGF1_*) and
 * label; required for OAEP.
 * @return NUX_OK (0); NUX_ERR_INVALID_INPUT (-10) for a null pointer or a key
 * that is not RSA; NUX_ERR_PKCS1_MESSAGE_TOO_LONG (-717);
 * NUX_ERR_PKCS1_ID_UNKNOWN (-700) for a digest OAEP does not take;
 * NUX_ERR_PKCS1_PARAMETER_TOO_LONG (-719) for a label too long;
 * NUX_ERR_PKCS1_MODULUS_TOO_SHORT (-718); NUX_ERR_INTERNAL (-11) when the RSA
 * operation fails; NUX_ERR_PKEY_PENC_ID_UNKNOWN (-751); in approved mode
 * NUX_ERR_PKEY_PENC_ID_UNSUPPORTED (-756) for v1.5; the random generator's
 * codes; NUX_ERR_MALLOC_FAILED (-12); NUX_ERR_ERROR_STATE (-32) or
 * NUX_ERR_FINALIZED_STATE (-33) in those states.
 */
NUX_API int32_t NUX_PKEY_Encrypt(uint8_t *out, uint32_t *out_len, const uint8_t *in, uint32_t in_len, int32_t scheme_id, const NUX_PKEY_PUBLIC_KEY *key, const NUX_PKEY_PARAMETERS *params, const NUX_PKEY_OAEP_PARAMS *oaep);

/**
 * Decrypts an RSAES-OAEP or RSAES-PKCS1-v1_5 ciphertext with an RSA private
 * key; every decoding failure gives the same code, found in constant time.
 * @param out receives the message (room for k bytes).
 * @param out_len receives its length.
 * @param in the ciphertext.
 * @param in_len its length, k.
 * @param key the RSA private key.
 * @param scheme_id NUX_PENC_RSAES_OAEP or NUX_PENC_RSAES_PKCS1_V15.
 * @param params not used by RSA (may be null).
 * @param oaep OAEP's hash_id, mgf_id (NUX_MGF_MGF1), mgf_hash (NUX_MGF1_*) and
 * label; required for OAEP.
 * @return NUX_OK (0); NUX_ERR_PKCS1_DECRYPTION_ERROR (-711) for any ciphertext
 * that does not decrypt; NUX_ERR_INVALID_INPUT (-10) for a null pointer or a
 * key that is not RSA; NUX_ERR_PKCS1_ID_UNKNOWN (-700);
 * NUX_ERR_PKEY_PENC_ID_UNKNOWN (-751); in approved mode
 * NUX_ERR_PKEY_PENC_ID_UNSUPPORTED (-756) for v1.5; NUX_ERR_MALLOC_FAILED
 * (-12); NUX_ERR_ERROR_STATE (-32) or NUX_ERR_FINALIZED_STATE (-33) in those
 * states.
 */
NUX_API int32_t NUX_PKEY_Decrypt(uint8_t *out, uint32_t *out_len, const uint8_t *in, uint32_t in_len, int32_t scheme_id, const NUX_PKEY_PRIVATE_KEY *key, const NUX_PKEY_PARAMETERS *params, const NUX_PKEY_OAEP_PARAMS *oaep);

/* ---- signatures; options is a NUX_PKEY_PSS_PARAMS or a
 *      NUX_PKEY_KCDSA_SIGN_PARAMS, by signature id ---------------------------
 * Signatures are written without a capacity check. Largest signature:
 *   RSA ids (1 to 6, 9, 11, 31 to 34)  k bytes, k the modulus length.
 *   DSA (15), ECDSA (21)   2 L + 18, L = the byte length of q (DSA) or of
 *                          the order n (ECDSA) plus one (DER INTEGER).
 *   KCDSA (16 to 20)       hLen + L + 19, hLen 20, 20, 32, 48, 64 by id,
 *                          L = the byte length of q plus one.
 *   EC-KCDSA (22, 23)      the byte length of n + 38.
 * 512 bytes hold every signature of a 4096-bit RSA key and of every curve.
 * A KCDSA or EC-KCDSA signer's options must name its own public key: a
 * public key of another pair gives a signature that does not verify (the
 * pair is not checked). Final spends the handle: a second Final, or Update
 * after Final, gives -10 until the next Init. */
/**
 * Allocates an empty signing or verifying handle. Works in every state.
 * @return the handle, or null when memory runs out.
 */
NUX_API NUX_PKEY_CTX *NUX_PKEY_CTX_New(void);

/**
 * Releases a handle with the copies of keys and options it holds. Works in
 * every state.
 * @param ctx the handle (null is ignored).
 */
NUX_API void    NUX_PKEY_CTX_Free(NUX_PKEY_CTX *ctx);

/**
 * Starts a signature over a message fed in steps. The handle keeps its own
 * copies of the key, parameters and options.
 * @param ctx the handle.
 * @param sig_id the signature scheme: 1 to 6 RSASSA-PKCS1-v1_5 with MD2, MD5,
 * SHA-1, SHA-256, SHA-384, SHA-512; 9 PKCS1-v1_5 over a value the caller
 * formatted; 11 and 31 to 34 RSASSA-PSS; 15 DSA; 16 to 20 KCDSA with SHA-1,
 * HAS-160, SHA-256, SHA-384, SHA-512; 21 ECDSA; 22, 23 EC-KCDSA with SHA-1,
 * HAS-160 (DSA, ECDSA and EC-KCDSA over SHA-1 or HAS-160 as listed).
 * @param key the private key.
 * @param params the key's parameters (required for DSA, KCDSA, ECDSA and
 * EC-KCDSA, same alg_id).
 * @param options a NUX_PKEY_PSS_PARAMS for PSS (required); when signing with
 * KCDSA or EC-KCDSA a NUX_PKEY_KCDSA_SIGN_PARAMS naming the signer's public key
 * (required); otherwise not read.
 * @return NUX_OK (0); NUX_ERR_INVALID_INPUT (-10) for a null pointer, a key,
 * parameters or options that do not fit the id, or a digest of the wrong
 * length; NUX_ERR_HASH_ID_UNKNOWN (-200) and NUX_ERR_PKCS1_ID_UNKNOWN (-700)
 * for a digest the scheme does not take; NUX_ERR_PKCS1_MODULUS_TOO_SHORT
 * (-718), NUX_ERR_PKCS1_ENCODING_ERROR (-712), NUX_ERR_INTERNAL (-11) from RSA;
 * NUX_ERR_PKEY_SIGN_ID_UNKNOWN (-752); in approved mode
 * NUX_ERR_PKEY_SIGN_ID_UNSUPPORTED (-757) for every id but 11, 18, 31, 32;
 * NUX_ERR_MALLOC_FAILED (-12); NUX_ERR_ERROR_STATE (-32) or
 * NUX_ERR_FINALIZED_STATE (-33) in those states.
 */
NUX_API int32_t NUX_PKEY_Sign_Init(NUX_PKEY_CTX *ctx, int32_t sig_id, const NUX_PKEY_PRIVATE_KEY *key, const NUX_PKEY_PARAMETERS *params, const void *options);

/**
 * Feeds more of the message to a signature in steps.
 * @param ctx the handle from Sign_Init.
 * @param data the bytes.
 * @param data_len their number (0 feeds nothing).
 * @return NUX_OK (0); NUX_ERR_INVALID_INPUT (-10) for a null pointer, a handle
 * without a signature or one that Final spent; NUX_ERR_ERROR_STATE (-32) or
 * NUX_ERR_FINALIZED_STATE (-33) in those states.
 */
NUX_API int32_t NUX_PKEY_Sign_Update(NUX_PKEY_CTX *ctx, const uint8_t *data, uint32_t data_len);

/**
 * Writes the signature of the message fed and spends the handle (a new Init
 * starts it again).
 * @param ctx the handle.
 * @param out receives the signature (its largest size is listed above).
 * @param out_len receives its length.
 * @return NUX_OK (0); NUX_ERR_INVALID_INPUT (-10) for a null pointer or a
 * handle that holds no signature; NUX_ERR_PKEY_SIGN_ID_UNKNOWN (-752); the
 * scheme's codes (RSA: -712, -718, -11); the random generator's codes;
 * NUX_ERR_MALLOC_FAILED (-12); NUX_ERR_ERROR_STATE (-32) or
 * NUX_ERR_FINALIZED_STATE (-33) in those states.
 */
NUX_API int32_t NUX_PKEY_Sign_Final(NUX_PKEY_CTX *ctx, uint8_t *out, uint32_t *out_len);

/**
 * Signs a whole message in one call.
 * @param out receives the signature (its largest size is listed above).
 * @param out_len receives its length.
 * @param msg_kind 0 for a message the scheme hashes; 1 for id 9's formatted
 * value (at most 64 bytes).
 * @param msg the message.
 * @param msg_len its length.
 * @param sig_id the signature scheme: 1 to 6 RSASSA-PKCS1-v1_5 with MD2, MD5,
 * SHA-1, SHA-256, SHA-384, SHA-512; 9 PKCS1-v1_5 over a value the caller
 * formatted; 11 and 31 to 34 RSASSA-PSS; 15 DSA; 16 to 20 KCDSA with SHA-1,
 * HAS-160, SHA-256, SHA-384, SHA-512; 21 ECDSA; 22, 23 EC-KCDSA with SHA-1,
 * HAS-160 (DSA, ECDSA and EC-KCDSA over SHA-1 or HAS-160 as listed).
 * @param key the private key.
 * @param params the key's parameters (required for DSA, KCDSA, ECDSA and
 * EC-KCDSA, same alg_id).
 * @param options a NUX_PKEY_PSS_PARAMS for PSS (required); when signing with
 * KCDSA or EC-KCDSA a NUX_PKEY_KCDSA_SIGN_PARAMS naming the signer's public key
 * (required); otherwise not read.
 * @return NUX_OK (0); NUX_ERR_PKEY_MSG_ID_UNKNOWN (-753) for a message kind
 * that does not fit the id; NUX_ERR_INVALID_INPUT (-10) for a null pointer, a
 * key, parameters or options that do not fit the id, or a digest of the wrong
 * length; NUX_ERR_HASH_ID_UNKNOWN (-200) and NUX_ERR_PKCS1_ID_UNKNOWN (-700)
 * for a digest the scheme does not take; NUX_ERR_PKCS1_MODULUS_TOO_SHORT
 * (-718), NUX_ERR_PKCS1_ENCODING_ERROR (-712), NUX_ERR_INTERNAL (-11) from RSA;
 * NUX_ERR_PKEY_SIGN_ID_UNKNOWN (-752); in approved mode
 * NUX_ERR_PKEY_SIGN_ID_UNSUPPORTED (-757) for every id but 11, 18, 31, 32; the
 * random generator's codes; NUX_ERR_MALLOC_FAILED (-12); NUX_ERR_ERROR_STATE
 * (-32) or NUX_ERR_FINALIZED_STATE (-33) in those states.
 */
NUX_API int32_t NUX_PKEY_Sign(uint8_t *out, uint32_t *out_len, int32_t msg_kind, const uint8_t *msg, uint32_t msg_len, int32_t sig_id, const NUX_PKEY_PRIVATE_KEY *key, const NUX_PKEY_PARAMETERS *params, const void *options);

/**
 * Signs a digest the caller computed. Runs in every module state and admits
 * every id in approved mode. For KCDSA and EC-KCDSA the digest must cover the
 * public-key block followed by the message.
 * @param out receives the signature (its largest size is listed above).
 * @param out_len receives its length.
 * @param hash_id the digest's hash (NUX_HASH_*); it replaces the scheme's for
 * PKCS1-v1_5, KCDSA and EC-KCDSA.
 * @param digest the digest.
 * @param digest_len its length (DSA uses its first 20 bytes).
 * @param sig_id the signature scheme: 1 to 6 RSASSA-PKCS1-v1_5 with MD2, MD5,
 * SHA-1, SHA-256, SHA-384, SHA-512; 9 PKCS1-v1_5 over a value the caller
 * formatted; 11 and 31 to 34 RSASSA-PSS; 15 DSA; 16 to 20 KCDSA with SHA-1,
 * HAS-160, SHA-256, SHA-384, SHA-512; 21 ECDSA; 22, 23 EC-KCDSA with SHA-1,
 * HAS-160 (DSA, ECDSA and EC-KCDSA over SHA-1 or HAS-160 as listed).
 * @param key the private key.
 * @param params the key's parameters (required for DSA, KCDSA, ECDSA and
 * EC-KCDSA, same alg_id).
 * @param options a NUX_PKEY_PSS_PARAMS for PSS (required); when signing with
 * KCDSA or EC-KCDSA a NUX_PKEY_KCDSA_SIGN_PARAMS naming the signer's public key
 * (required); otherwise not read.
 * @return NUX_OK (0); NUX_ERR_INVALID_INPUT (-10) for a null pointer, a key,
 * parameters or options that do not fit the id, or a digest of the wrong
 * length; NUX_ERR_HASH_ID_UNKNOWN (-200) and NUX_ERR_PKCS1_ID_UNKNOWN (-700)
 * for a digest the scheme does not take; NUX_ERR_PKCS1_MODULUS_TOO_SHORT
 * (-718), NUX_ERR_PKCS1_ENCODING_ERROR (-712), NUX_ERR_INTERNAL (-11) from RSA;
 * NUX_ERR_PKEY_SIGN_ID_UNKNOWN (-752); the random generator's codes;
 * NUX_ERR_MALLOC_FAILED (-12).
 */
NUX_API int32_t NUX_PKEY_Sign_Hash(uint8_t *out, uint32_t *out_len, int32_t hash_id, const uint8_t *digest, uint32_t digest_len, int32_t sig_id, const NUX_PKEY_PRIVATE_KEY *key, const NUX_PKEY_PARAMETERS *params, const void *options);

/**
 * Starts a verification of a message fed in steps.
 * @param ctx the handle.
 * @param sig_id the signature scheme: 1 to 6 RSASSA-PKCS1-v1_5 with MD2, MD5,
 * SHA-1, SHA-256, SHA-384, SHA-512; 9 PKCS1-v1_5 over a value the caller
 * formatted; 11 and 31 to 34 RSASSA-PSS; 15 DSA; 16 to 20 KCDSA with SHA-1,
 * HAS-160, SHA-256, SHA-384, SHA-512; 21 ECDSA; 22, 23 EC-KCDSA with SHA-1,
 * HAS-160 (DSA, ECDSA and EC-KCDSA over SHA-1 or HAS-160 as listed).
 * @param key the public key (for KCDSA and EC-KCDSA it also gives the digest's
 * public-key block).
 * @param params the key's parameters (required for DSA, KCDSA, ECDSA and
 * EC-KCDSA).
 * @param options a NUX_PKEY_PSS_PARAMS for PSS (required); otherwise not read.
 * @return NUX_OK (0); NUX_ERR_INVALID_INPUT (-10) for a null pointer or a key,
 * parameters or options that do not fit the id; NUX_ERR_HASH_ID_UNKNOWN (-200);
 * NUX_ERR_PKEY_SIGN_ID_UNKNOWN (-752); in approved mode
 * NUX_ERR_PKEY_SIGN_ID_UNSUPPORTED (-757) for every id but 11, 18, 31, 32;
 * NUX_ERR_MALLOC_FAILED (-12); NUX_ERR_ERROR_STATE (-32) or
 * NUX_ERR_FINALIZED_STATE (-33) in those states.
 */
NUX_API int32_t NUX_PKEY_Verify_Init(NUX_PKEY_CTX *ctx, int32_t sig_id, const NUX_PKEY_PUBLIC_KEY *key, const NUX_PKEY_PARAMETERS *params, const void *options);

/**
 * Feeds more of the message to a verification in steps.
 * @param ctx the handle from Verify_Init.
 * @param data the bytes.
 * @param data_len their number (0 feeds nothing).
 * @return NUX_OK (0); NUX_ERR_INVALID_INPUT (-10) for a null pointer, a handle
 * without a verification or one that Final spent; NUX_ERR_ERROR_STATE (-32) or
 * NUX_ERR_FINALIZED_STATE (-33) in those states.
 */
NUX_API int32_t NUX_PKEY_Verify_Update(NUX_PKEY_CTX *ctx, const uint8_t *data, uint32_t data_len);

/**
 * Checks the signature against the message fed and spends the handle.
 * @param ctx the handle.
 * @param sig the signature.
 * @param sig_len its length.
 * @return NUX_OK (0) for a valid signature; NUX_ERR_PKCS1_SIGNATURE_INVALID
 * (-716), NUX_ERR_DSA_SIGNATURE_INVALID (-625), NUX_ERR_KCDSA_SIGNATURE_INVALID
 * (-635), NUX_ERR_ECDSA_SIGNATURE_INVALID (-655) or
 * NUX_ERR_ECKCDSA_SIGNATURE_INVALID (-665) for a signature that does not
 * verify; NUX_ERR_ASN1_DATA_BAD (-80), NUX_ERR_ASN1_LENGTH_BAD (-81) for a
 * malformed DER signature; NUX_ERR_INVALID_INPUT (-10) for a null pointer or a
 * handle that holds no verification; NUX_ERR_PKEY_SIGN_ID_UNKNOWN (-752);
 * NUX_ERR_MALLOC_FAILED (-12); NUX_ERR_ERROR_STATE (-32) or
 * NUX_ERR_FINALIZED_STATE (-33) in those states.
 */
NUX_API int32_t NUX_PKEY_Verify_Final(NUX_PKEY_CTX *ctx, const uint8_t *sig, uint32_t sig_len);

/**
 * Verifies a signature of a whole message in one call.
 * @param sig the signature.
 * @param sig_len its length.
 * @param msg_kind 0 for a message the scheme hashes; 1 for id 9's formatted
 * value.
 * @param msg the message.
 * @param msg_len its length.
 * @param sig_id the signature scheme: 1 to 6 RSASSA-PKCS1-v1_5 with MD2, MD5,
 * SHA-1, SHA-256, SHA-384, SHA-512; 9 PKCS1-v1_5 over a value the caller
 * formatted; 11 and 31 to 34 RSASSA-PSS; 15 DSA; 16 to 20 KCDSA with SHA-1,
 * HAS-160, SHA-256, SHA-384, SHA-512; 21 ECDSA; 22, 23 EC-KCDSA with SHA-1,
 * HAS-160 (DSA, ECDSA and EC-KCDSA over SHA-1 or HAS-160 as listed).
 * @param key the public key.
 * @param params the key's parameters (required for DSA, KCDSA, ECDSA and
 * EC-KCDSA).
 * @param options a NUX_PKEY_PSS_PARAMS for PSS (required); otherwise not read.
 * @return NUX_OK (0) for a valid signature; NUX_ERR_PKCS1_SIGNATURE_INVALID
 * (-716), NUX_ERR_DSA_SIGNATURE_INVALID (-625), NUX_ERR_KCDSA_SIGNATURE_INVALID
 * (-635), NUX_ERR_ECDSA_SIGNATURE_INVALID (-655) or
 * NUX_ERR_ECKCDSA_SIGNATURE_INVALID (-665) for a signature that does not
 * verify; NUX_ERR_ASN1_DATA_BAD (-80), NUX_ERR_ASN1_LENGTH_BAD (-81) for a
 * malformed DER signature; NUX_ERR_PKEY_MSG_ID_UNKNOWN (-753);
 * NUX_ERR_INVALID_INPUT (-10) for a null pointer or a key, parameters or
 * options that do not fit the id; NUX_ERR_PKEY_SIGN_ID_UNKNOWN (-752); in
 * approved mode NUX_ERR_PKEY_SIGN_ID_UNSUPPORTED (-757) for every id but 11,
 * 18, 31, 32; NUX_ERR_MALLOC_FAILED (-12); NUX_ERR_ERROR_STATE (-32) or
 * NUX_ERR_FINALIZED_STATE (-33) in those states.
 */
NUX_API int32_t NUX_PKEY_Verify(const uint8_t *sig, uint32_t sig_len, int32_t msg_kind, const uint8_t *msg, uint32_t msg_len, int32_t sig_id, const NUX_PKEY_PUBLIC_KEY *key, const NUX_PKEY_PARAMETERS *params, const void *options);

/**
 * Verifies a signature of a digest the caller computed. Runs in every module
 * state and admits every id in approved mode.
 * @param sig the signature.
 * @param sig_len its length.
 * @param hash_id the digest's hash (NUX_HASH_*), as for NUX_PKEY_Sign_Hash.
 * @param digest the digest.
 * @param digest_len its length.
 * @param sig_id the signature scheme: 1 to 6 RSASSA-PKCS1-v1_5 with MD2, MD5,
 * SHA-1, SHA-256, SHA-384, SHA-512; 9 PKCS1-v1_5 over a value the caller
 * formatted; 11 and 31 to 34 RSASSA-PSS; 15 DSA; 16 to 20 KCDSA with SHA-1,
 * HAS-160, SHA-256, SHA-384, SHA-512; 21 ECDSA; 22, 23 EC-KCDSA with SHA-1,
 * HAS-160 (DSA, ECDSA and EC-KCDSA over SHA-1 or HAS-160 as listed).
 * @param key the public key.
 * @param params the key's parameters (required for DSA, KCDSA, ECDSA and
 * EC-KCDSA).
 * @param options a NUX_PKEY_PSS_PARAMS for PSS (required); otherwise not read.
 * @return NUX_OK (0) for a valid signature; NUX_ERR_PKCS1_SIGNATURE_INVALID
 * (-716), NUX_ERR_DSA_SIGNATURE_INVALID (-625), NUX_ERR_KCDSA_SIGNATURE_INVALID
 * (-635), NUX_ERR_ECDSA_SIGNATURE_INVALID (-655) or
 * NUX_ERR_ECKCDSA_SIGNATURE_INVALID (-665) for a signature that does not
 * verify; NUX_ERR_ASN1_DATA_BAD (-80), NUX_ERR_ASN1_LENGTH_BAD (-81) for a
 * malformed DER signature; NUX_ERR_INVALID_INPUT (-10) for a null pointer or a
 * key, parameters or options that do not fit the id;
 * NUX_ERR_PKEY_SIGN_ID_UNKNOWN (-752); NUX_ERR_MALLOC_FAILED (-12).
 */
NUX_API int32_t NUX_PKEY_Verify_Hash(const uint8_t *sig, uint32_t sig_len, int32_t hash_id, const uint8_t *digest, uint32_t digest_len, int32_t sig_id, const NUX_PKEY_PUBLIC_KEY *key, const NUX_PKEY_PARAMETERS *params, const void *options);

#ifdef __cplusplus
}
#endif

#endif /* NUX_API_H */
