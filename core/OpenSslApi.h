#pragma once
// OpenSSL's libraries, loaded when the first feature needs them (the settings cipher, the update's
// signature, the extra CAs of a request) instead of when the program starts. See DynamicLibrary.h.
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

struct TOpenSslApi
{
    // libcrypto
    decltype(&EVP_CIPHER_CTX_new) CipherCtxNew = nullptr;
    decltype(&EVP_CIPHER_CTX_free) CipherCtxFree = nullptr;
    decltype(&EVP_CipherInit_ex) CipherInitEx = nullptr;
    decltype(&EVP_CipherUpdate) CipherUpdate = nullptr;
    decltype(&EVP_CipherFinal_ex) CipherFinalEx = nullptr;
    decltype(&EVP_aes_256_ecb) Aes256Ecb = nullptr;
    decltype(&EVP_PKEY_new_raw_public_key) PkeyNewRawPublicKey = nullptr;
    decltype(&EVP_PKEY_free) PkeyFree = nullptr;
    decltype(&EVP_MD_CTX_new) MdCtxNew = nullptr;
    decltype(&EVP_MD_CTX_free) MdCtxFree = nullptr;
    decltype(&EVP_DigestVerifyInit) DigestVerifyInit = nullptr;
    decltype(&EVP_DigestVerify) DigestVerify = nullptr;
    decltype(&X509_get_default_cert_file) X509DefaultCertFile = nullptr;
    decltype(&X509_STORE_add_cert) X509StoreAddCert = nullptr;
    decltype(&X509_free) X509Free = nullptr;
    decltype(&PEM_read_bio_X509) PemReadBioX509 = nullptr;
    decltype(&BIO_new_mem_buf) BioNewMemBuf = nullptr;
    decltype(&BIO_free) BioFree = nullptr;
    decltype(&PKCS5_PBKDF2_HMAC) Pbkdf2Hmac = nullptr;
    decltype(&EVP_sha256) Sha256 = nullptr;
    // libssl
    decltype(&SSL_CTX_get_cert_store) SslCtxGetCertStore = nullptr;

    // Loads both libraries on the first call, from whichever thread makes it; later calls return the
    // same answer at once. Null when a library or one of its functions is missing: the reason is
    // logged once, and every feature that needs them then refuses (no cipher, no update, no extra CAs).
    static const TOpenSslApi* Load();
};
