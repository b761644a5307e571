#!/usr/bin/env python3
"""Writes the seed corpora of the harnesses whose seeds come from the test vectors
(tests/data): der, signature_der, ec_point and bigint_text. The other seeds are
made by the harnesses themselves (fuzz_common.h, NUX_FUZZ_WRITE_SEEDS) or were
written by hand. Run from anywhere: python3 tests/fuzz/seeds_from_vectors.py"""
import os, re, glob
T=os.path.join(os.path.dirname(os.path.abspath(__file__)), '..')
C=T+'/fuzz/corpus'
def records(name):
    sec=None; recs=[]; cur={}
    for line in open(T+'/data/'+name):
        line=line.rstrip('\n')
        if line.startswith('#'): continue
        if line.startswith('['): sec=line.strip('[]'); continue
        if not line.strip():
            if cur: recs.append(cur); cur={}
            continue
        k,_,v=line.partition(' = ')
        cur[k.strip()]=v.strip(); cur['_sec']=sec
    if cur: recs.append(cur)
    return recs
def put(h,name,data):
    os.makedirs(C+'/'+h,exist_ok=True)
    open(C+'/'+h+'/'+name,'wb').write(data)
CURVES=['c2pnb163v1','prime192v1','prime256v1','secp160r1','sect163k1','sect163r2','sect283k1','sect283r1']
# der: the DER fixtures and signatures of several shapes
for f in sorted(glob.glob(T+'/data/pkey/*.der')):
    put('der',os.path.basename(f)[:-4],open(f,'rb').read())
ds=[r for r in records('pkey_wycheproof_dsa.vec') if 'sig' in r]
for tc in ('2','5','40','100'):
    r=[x for x in ds if x['tcId']==tc][0]; put('der','dsa_sig_tc'+tc,bytes.fromhex(r['sig']))
km=[r for r in records('kcdsa_model.vec') if 'der' in r]
put('der','kcdsa_sig',bytes.fromhex(km[0]['der'])); put('der','eckcdsa_sig',bytes.fromhex([r for r in km if r['_sec']=='EC-KCDSA'][0]['der']))
put('der','oid_sect283r1',bytes.fromhex('06052b81040011')); put('der','null_bitstring',bytes.fromhex('0500030200ff'))
# signature_der: reader byte 0 DSA/ECDSA, 1 EC-KCDSA, 2..6 KCDSA by digest (SHA-1, HAS-160, SHA-256, SHA-384, SHA-512)
es=[r for r in records('pkey_wycheproof_ecdsa.vec') if 'sig' in r]
for tc in ('2','5','40','100'):
    put('signature_der','dsa_tc'+tc,b'\0'+bytes.fromhex([x for x in ds if x['tcId']==tc][0]['sig']))
    put('signature_der','ecdsa_tc'+tc,b'\0'+bytes.fromhex([x for x in es if x['tcId']==tc][0]['sig']))
which={'4':2,'5':3,'7':4,'8':5,'9':6}
seen=set()
for r in km:
    if r['_sec']=='KCDSA' and r['hash'] not in seen:
        seen.add(r['hash']); put('signature_der','kcdsa_h'+r['hash'],bytes([which[r['hash']]])+bytes.fromhex(r['der']))
    if r['_sec']=='EC-KCDSA' and r['curve'] not in seen:
        seen.add(r['curve']); put('signature_der','eckcdsa_'+r['curve'],b'\1'+bytes.fromhex(r['der']))
# ec_point: public points of the vectors, octets (curve index) and DER (bit 7)
pts={}
for r in records('pkey_wycheproof_ecdsa.vec'):
    if 'public' in r and r['_sec'] in CURVES: pts.setdefault(r['_sec'],[]).append(bytes.fromhex(r['public']))
for r in records('kcdsa_model.vec'):
    if 'qx' in r and r.get('curve') in CURVES:
        pts.setdefault(r['curve'],[]).append(bytes.fromhex('04'+r['qx']+r['qy']))
for r in records('ec_wycheproof_ecdh.vec'):
    if r['_sec'] in CURVES and r['result']=='valid' and len(pts.get(r['_sec'],[]))<2:
        spki=bytes.fromhex(r['public'])
        # the point is the BIT STRING's contents after the unused-bits octet: the SPKI's tail
        L=1+2*36; pts.setdefault(r['_sec'],[]).append(spki[-L:])
for c,ps in sorted(pts.items()):
    i=CURVES.index(c)
    for j,p in enumerate(ps[:2]):
        put('ec_point','%s_%d'%(c,j),bytes([i])+p)
        put('ec_point','%s_%d_der'%(c,j),bytes([0x80|i,0x04,len(p)])+p if len(p)<128 else bytes([0x80|i,0x04,0x81,len(p)])+p)
        if p[0]==4:
            L=(len(p)-1)//2; put('ec_point','%s_%d_compressed'%(c,j),bytes([i,2+(p[-1]&1)])+p[1:1+L])
put('ec_point','infinity',b'\2\0')
# bigint_text: hex texts and octets
for name,t in [('hex_small','00ff'),('hex_negative','-1a2B'),('hex_stop','abc d'),('hex_empty',''),
               ('hex_modulus',[r for r in records('rsa_pkcs1_wycheproof.vec') if 'n' in r][0]['n'])]:
    put('bigint_text',name,t.encode())
put('bigint_text','octets',bytes.fromhex('0000ff8000017f'))
