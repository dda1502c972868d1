// TLS with the library's GnuTLS, its certificate swapped on a running server, and client
// addresses taken from a trusted proxy's X-Forwarded-For.
#include <cstdlib>
#include <string>
#include <vector>

#include "fixture.hpp"

namespace server::test {
namespace {

const std::string kVersion = "GET /qita/yinhekenhuang/BanBenJiaoYan HTTP/1.1\r\nHost: x\r\n\r\n";

// A self-signed certificate for 127.0.0.1 made with openssl: NAME.crt and NAME.key in `dir`.
bool MakeCertificate(const TempDir& dir, const std::string& name) {
    const std::string base = (dir.path() / name).string();
    const std::string cmd =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj "
        "/CN=" +
        name + " -addext subjectAltName=IP:127.0.0.1 -keyout '" + base + ".key' -out '" + base +
        ".crt' >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

std::unique_ptr<httplib::SSLClient> TlsClient(int port, const std::filesystem::path& trusted) {
    auto c = std::make_unique<httplib::SSLClient>("127.0.0.1", port);
    c->set_ca_cert_path(trusted.string());
    c->enable_server_certificate_verification(true);
    c->set_connection_timeout(5, 0);
    c->set_read_timeout(5, 0);
    c->set_keep_alive(true);
    return c;
}

TEST_F(ServerTest, TlsIsServedAndItsCertificateSwappedWithoutDroppingConnections) {
    TempDir certs;
    ASSERT_TRUE(MakeCertificate(certs, "first") && MakeCertificate(certs, "second")) << "openssl";
    const auto cert = certs.path() / "live.crt", key = certs.path() / "live.key";
    std::filesystem::copy_file(certs.path() / "first.crt", cert);
    std::filesystem::copy_file(certs.path() / "first.key", key);
    ServerOptions options;
    options.tls_cert = cert;
    options.tls_key = key;
    StartServer(options);
    dir.Write("version.txt", "1.3");
    EXPECT_TRUE(Logged("on https://127.0.0.1:"));

    auto kept = TlsClient(port, certs.path() / "first.crt");
    auto res = kept->Get("/qita/yinhekenhuang/BanBenJiaoYan");
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->body, "1.3");
    EXPECT_FALSE(Get("/qita/yinhekenhuang/BanBenJiaoYan")) << "no plain HTTP on a TLS port";

    // The new pair, swapped in: new handshakes present it, the open connection carries on (a new
    // handshake of that client would fail, since it trusts the first certificate only).
    std::filesystem::copy_file(certs.path() / "second.crt", cert,
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(certs.path() / "second.key", key,
                               std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(srv->Reload());
    res = kept->Get("/qita/yinhekenhuang/BanBenJiaoYan");
    ASSERT_TRUE(res) << "the open connection was dropped: " << httplib::to_string(res.error());
    EXPECT_EQ(res->body, "1.3");
    EXPECT_FALSE(TlsClient(port, certs.path() / "first.crt")->Get("/qita/yinhekenhuang/BanBenJiaoYan"));
    res = TlsClient(port, certs.path() / "second.crt")->Get("/qita/yinhekenhuang/BanBenJiaoYan");
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->body, "1.3");

    // A broken pair (a key of another certificate) is refused and the one in use kept.
    std::filesystem::copy_file(certs.path() / "first.key", key,
                               std::filesystem::copy_options::overwrite_existing);
    EXPECT_FALSE(srv->Reload());
    EXPECT_TRUE(Logged("TLS certificate not reloaded, the one in use is kept"));
    res = TlsClient(port, certs.path() / "second.crt")->Get("/qita/yinhekenhuang/BanBenJiaoYan");
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, 200);
}

TEST_F(ServerTest, AddressesComeFromXForwardedForOnlyFromTheTrustedProxy) {
    ServerOptions options;
    options.trust_proxy = "127.0.0.1/32";
    options.rate_per_second = 0.001;  // one request per client, then 429
    options.rate_burst = 1;
    options.max_connections_per_address = 1;
    StartServer(options);
    dir.Write("version.txt", "1.3");
    auto via = [&](const char* from, const std::string& forwarded) {
        RawConnection c(port, 2000, from);
        c.Send("GET /qita/yinhekenhuang/BanBenJiaoYan HTTP/1.1\r\nHost: x\r\nX-Forwarded-For: " + forwarded +
               "\r\n\r\n");
        return StatusOf(c.Response());
    };
    EXPECT_EQ(via("127.0.0.1", "198.51.100.1, 203.0.113.9"), 200);
    EXPECT_TRUE(Logged("203.0.113.9 GET /qita/yinhekenhuang/BanBenJiaoYan 200"));
    EXPECT_EQ(via("127.0.0.1", "203.0.113.9"), 429) << "its budget is its own";
    EXPECT_EQ(via("127.0.0.1", "2001:db8::7"), 200) << "another client behind the proxy has its own";
    EXPECT_TRUE(Logged("2001:db8::7 GET /qita/yinhekenhuang/BanBenJiaoYan 200"));
    RawConnection other(port, 2000, "127.0.0.2");  // one connection: the address may hold one
    for (const char* forwarded : {"203.0.113.77", "203.0.113.78"})
        other.Send("GET /qita/yinhekenhuang/BanBenJiaoYan HTTP/1.1\r\nHost: x\r\nX-Forwarded-For: " +
                   std::string(forwarded) + "\r\n\r\n");
    EXPECT_EQ(StatusOf(other.Response()), 200);
    EXPECT_EQ(StatusOf(other.Response()), 429) << "the header changes nothing for others";
    EXPECT_TRUE(Logged("127.0.0.2 GET /qita/yinhekenhuang/BanBenJiaoYan 200")) << "not from the proxy";

    // The proxy's connections are its clients': the per-address cap does not apply to it.
    RawConnection a(port, 2000, "127.0.0.1"), b(port, 2000, "127.0.0.1");
    a.Send("GET /qita/yinhekenhuang/BanBenJiaoYan HTTP/1.1\r\nHost: x\r\nX-Forwarded-For: 192.0.2.1\r\n\r\n");
    b.Send("GET /qita/yinhekenhuang/BanBenJiaoYan HTTP/1.1\r\nHost: x\r\nX-Forwarded-For: 192.0.2.2\r\n\r\n");
    EXPECT_EQ(StatusOf(a.Response()), 200);
    EXPECT_EQ(StatusOf(b.Response()), 200);
}

}  // namespace
}  // namespace server::test
