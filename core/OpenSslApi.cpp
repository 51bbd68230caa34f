/*
 * Loads libcrypto and libssl by their version-3 file names and fills one static TOpenSslApi with
 * the functions the program calls through it. TOpenSslApi::Load wraps this in
 * DynamicLibrary::LoadOnce, together with the message given when loading fails.
 */
#include "core/OpenSslApi.h"

#include "core/DynamicLibrary.h"

namespace {

// Null when the libraries cannot be used; the reason goes in `why`.
const TOpenSslApi* LoadLibraries(QString& why)
{
    void* crypto = DynamicLibrary::Open(QByteArrayLiteral("libcrypto.so.3"), why);
    if (!crypto)
        return nullptr;
    // libssl supplies only SSL_CTX_get_cert_store here; when it cannot be opened, why keeps the
    // reason Open gave and the whole set is refused.
    void* ssl = DynamicLibrary::Open(QByteArrayLiteral("libssl.so.3"), why);
    if (!ssl)
        return nullptr;
    // Static, so the returned pointer stays valid for the run; each function pointer is filled in
    // place.
    static TOpenSslApi api;
    QString missing;
    bool ok = true;
    using DynamicLibrary::Resolve;
    // &= instead of && keeps every later look-up running after a miss, so each one can still add
    // its name to missing.
    ok &= Resolve(crypto, "EVP_CIPHER_CTX_new", api.CipherCtxNew, missing);
    ok &= Resolve(crypto, "EVP_CIPHER_CTX_free", api.CipherCtxFree, missing);
    ok &= Resolve(crypto, "EVP_CipherInit_ex", api.CipherInitEx, missing);
    ok &= Resolve(crypto, "EVP_CipherUpdate", api.CipherUpdate, missing);
    ok &= Resolve(crypto, "EVP_CipherFinal_ex", api.CipherFinalEx, missing);
    ok &= Resolve(crypto, "EVP_aes_256_ecb", api.Aes256Ecb, missing);
    ok &= Resolve(crypto, "EVP_PKEY_new_raw_public_key", api.PkeyNewRawPublicKey, missing);
    ok &= Resolve(crypto, "EVP_PKEY_free", api.PkeyFree, missing);
    ok &= Resolve(crypto, "EVP_MD_CTX_new", api.MdCtxNew, missing);
    ok &= Resolve(crypto, "EVP_MD_CTX_free", api.MdCtxFree, missing);
    ok &= Resolve(crypto, "EVP_DigestVerifyInit", api.DigestVerifyInit, missing);
    ok &= Resolve(crypto, "EVP_DigestVerify", api.DigestVerify, missing);
    ok &= Resolve(crypto, "X509_get_default_cert_file", api.X509DefaultCertFile, missing);
    ok &= Resolve(crypto, "X509_STORE_add_cert", api.X509StoreAddCert, missing);
    ok &= Resolve(crypto, "X509_free", api.X509Free, missing);
    ok &= Resolve(crypto, "PEM_read_bio_X509", api.PemReadBioX509, missing);
    ok &= Resolve(crypto, "BIO_new_mem_buf", api.BioNewMemBuf, missing);
    ok &= Resolve(crypto, "BIO_free", api.BioFree, missing);
    ok &= Resolve(crypto, "PKCS5_PBKDF2_HMAC", api.Pbkdf2Hmac, missing);
    ok &= Resolve(crypto, "EVP_sha256", api.Sha256, missing);
    ok &= Resolve(ssl, "SSL_CTX_get_cert_store", api.SslCtxGetCertStore, missing);
    // One absent function fails the whole set: callers get null, never a partly filled table.
    if (!ok) {
        why = QStringLiteral("OpenSSL has no %1").arg(missing);
        return nullptr;
    }
    return &api;
}

} // namespace

const TOpenSslApi* TOpenSslApi::Load()
{
    // The lambda adapts LoadLibraries to the loader that LoadOnce expects.
    return DynamicLibrary::LoadOnce<TOpenSslApi>(
        [](QString& why) { return LoadLibraries(why); },
        QStringLiteral("De beveiligingsbibliotheek (OpenSSL) kan niet worden geladen."));
}
