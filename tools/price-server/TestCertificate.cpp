#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <system_error>

#include "tools/price-server/PriceServer.h"

namespace {

template <auto Free>
struct Deleter {
    template <typename T>
    void operator()(T* p) const noexcept {
        Free(p);
    }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using Certificate = std::unique_ptr<X509, Deleter<X509_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO_free_all>>;
using Extension = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION_free>>;
using BigNumber = std::unique_ptr<BIGNUM, Deleter<BN_free>>;

[[noreturn]] void fail(const std::string& what) {
    char text[256] = "no OpenSSL diagnostic";
    if (const unsigned long code = ERR_get_error(); code != 0)
        ERR_error_string_n(code, text, sizeof text);
    ERR_clear_error();
    throw PriceServerError("test certificate: " + what + ": " + text);
}

void check(bool ok, const char* what) {
    if (!ok) fail(what);
}

Key makeKey() {
    Key key(EVP_EC_gen("P-256"));
    check(key != nullptr, "generating a key");
    return key;
}

void addExtension(X509* certificate, X509V3_CTX& context, int nid, const char* value) {
    Extension extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value));
    check(extension != nullptr, "making an extension");
    check(X509_add_ext(certificate, extension.get(), -1) == 1, "adding an extension");
}

void setSerialAndValidity(X509* certificate) {
    unsigned char random[16];
    check(RAND_bytes(random, sizeof random) == 1, "drawing a serial number");
    random[0] &= 0x7f;  // positive
    BigNumber serial(BN_bin2bn(random, sizeof random, nullptr));
    check(serial != nullptr, "making a serial number");
    check(BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(certificate)) != nullptr,
          "setting the serial number");
    check(X509_gmtime_adj(X509_getm_notBefore(certificate), -3600) != nullptr, "setting notBefore");
    check(X509_gmtime_adj(X509_getm_notAfter(certificate), 30L * 24 * 3600) != nullptr,
          "setting notAfter");
}

// A certificate for `key` named `commonName`, signed by `issuer` with `issuerKey`, or
// self-signed when `issuer` is null. `subjectAltName` empty makes a CA. `crlUrl`, when given,
// is where the issuer's revocation list is.
Certificate makeCertificate(const char* commonName, EVP_PKEY* key, X509* issuer,
                            EVP_PKEY* issuerKey, const char* subjectAltName,
                            const std::string& crlUrl = {}) {
    Certificate certificate(X509_new());
    check(certificate != nullptr, "allocating a certificate");
    X509* cert = certificate.get();
    check(X509_set_version(cert, 2) == 1, "setting the version");
    setSerialAndValidity(cert);
    check(X509_set_pubkey(cert, key) == 1, "setting the public key");
    X509_NAME* name = X509_get_subject_name(cert);
    check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                     reinterpret_cast<const unsigned char*>(commonName), -1, -1,
                                     0) == 1,
          "setting the subject");
    check(X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name) == 1,
          "setting the issuer");

    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer ? issuer : cert, cert, nullptr, nullptr, 0);
    addExtension(cert, context, NID_subject_key_identifier, "hash");
    if (subjectAltName == nullptr || *subjectAltName == '\0') {
        addExtension(cert, context, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert, context, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(cert, context, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert, context, NID_key_usage, "critical,digitalSignature");
        addExtension(cert, context, NID_ext_key_usage, "serverAuth");
        addExtension(cert, context, NID_subject_alt_name, subjectAltName);
        addExtension(cert, context, NID_authority_key_identifier, "keyid:always");
        if (!crlUrl.empty()) {
            addExtension(cert, context, NID_crl_distribution_points, ("URI:" + crlUrl).c_str());
        }
    }
    check(X509_sign(cert, issuer ? issuerKey : key, EVP_sha256()) > 0, "signing");
    return certificate;
}

std::string pem(const std::function<int(BIO*)>& write) {
    Bio bio(BIO_new(BIO_s_mem()));
    check(bio != nullptr && write(bio.get()) == 1, "writing PEM");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

void writeFile(const std::filesystem::path& path, const std::string& text, mode_t mode) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) throw PriceServerError("test certificate: cannot create " + path.string());
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (::close(fd) != 0 || !written)
        throw PriceServerError("test certificate: cannot write " + path.string());
}

void writeCertificate(const std::filesystem::path& path, X509* certificate) {
    writeFile(path, pem([&](BIO* bio) { return PEM_write_bio_X509(bio, certificate); }), 0644);
}

void writeKey(const std::filesystem::path& path, EVP_PKEY* key) {
    writeFile(path, pem([&](BIO* bio) {
                  return PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
              }),
              0600);
}

Certificate writeServer(const std::filesystem::path& folder, const std::string& stem,
                        const char* commonName, const char* subjectAltName, X509* ca,
                        EVP_PKEY* caKey, TestCertificate::Pair& pair,
                        const std::string& crlUrl = {}) {
    const Key key = makeKey();
    Certificate certificate =
        makeCertificate(commonName, key.get(), ca, caKey, subjectAltName, crlUrl);
    pair = {folder / (stem + ".pem"), folder / (stem + "-key.pem")};
    writeCertificate(pair.certificateFile, certificate.get());
    writeKey(pair.keyFile, key.get());
    return certificate;
}

using RevocationList = std::unique_ptr<X509_CRL, Deleter<X509_CRL_free>>;
using Time = std::unique_ptr<ASN1_TIME, Deleter<ASN1_TIME_free>>;
using Revoked = std::unique_ptr<X509_REVOKED, Deleter<X509_REVOKED_free>>;

// The CA's revocation list in DER, as a revocation server serves it, listing `revoked`.
void writeRevocationList(const std::filesystem::path& path, X509* ca, EVP_PKEY* caKey,
                         X509* revoked) {
    RevocationList list(X509_CRL_new());
    const Time lastUpdate(X509_gmtime_adj(nullptr, -3600));
    const Time nextUpdate(X509_gmtime_adj(nullptr, 30L * 24 * 3600));
    Revoked entry(X509_REVOKED_new());
    check(list && lastUpdate && nextUpdate && entry, "allocating a revocation list");
    check(X509_CRL_set_version(list.get(), 1) == 1 &&
              X509_CRL_set_issuer_name(list.get(), X509_get_subject_name(ca)) == 1 &&
              X509_CRL_set1_lastUpdate(list.get(), lastUpdate.get()) == 1 &&
              X509_CRL_set1_nextUpdate(list.get(), nextUpdate.get()) == 1,
          "describing the revocation list");
    check(X509_REVOKED_set_serialNumber(entry.get(), X509_get_serialNumber(revoked)) == 1 &&
              X509_REVOKED_set_revocationDate(entry.get(), lastUpdate.get()) == 1,
          "describing the revoked certificate");
    check(X509_CRL_add0_revoked(list.get(), entry.release()) == 1, "listing the certificate");
    check(X509_CRL_sort(list.get()) == 1, "sorting the revocation list");
    check(X509_CRL_sign(list.get(), caKey, EVP_sha256()) > 0, "signing the revocation list");
    unsigned char* der = nullptr;
    const int size = i2d_X509_CRL(list.get(), &der);
    check(size > 0, "encoding the revocation list");
    const std::string bytes(reinterpret_cast<const char*>(der), static_cast<std::size_t>(size));
    OPENSSL_free(der);
    writeFile(path, bytes, 0644);
}

}  // namespace

TestCertificate::TestCertificate(const std::filesystem::path& folder,
                                 const Revocation& revocation) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) throw PriceServerError("test certificate: cannot create " + folder.string());

    const Key caKey = makeKey();
    const Certificate ca =
        makeCertificate("Price server test CA", caKey.get(), nullptr, nullptr, "");
    caFile_ = folder / "ca.pem";
    writeCertificate(caFile_, ca.get());
    const char* local = "IP:127.0.0.1,DNS:localhost";
    writeServer(folder, "server", "127.0.0.1", local, ca.get(), caKey.get(), server_);
    writeServer(folder, "wrong-host", "wrong-host.example", "DNS:wrong-host.example", ca.get(),
                caKey.get(), wrongHost_);
    Pair ignored;
    if (!revocation.listUrl.empty()) {
        const Certificate revoked = writeServer(folder, "revoked", "localhost", local, ca.get(),
                                                caKey.get(), ignored, revocation.listUrl);
        writeRevocationList(folder / "ca.crl", ca.get(), caKey.get(), revoked.get());
    }
    if (!revocation.unansweredUrl.empty()) {
        writeServer(folder, "offline-revocation", "localhost", local, ca.get(), caKey.get(),
                    ignored, revocation.unansweredUrl);
    }

    const Key otherKey = makeKey();
    const Certificate other =
        makeCertificate("Unknown test CA", otherKey.get(), nullptr, nullptr, "");
    writeServer(folder, "untrusted", "127.0.0.1", local, other.get(), otherKey.get(), untrusted_);
}
