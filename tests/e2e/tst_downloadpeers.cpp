// A download against the peers around it: TLS, credentials, what goes out on the wire, proxies.
#include "camserverprocess.h"
#include "downloadwait.h"
#include "memorywatch.h"
#include "proxystandins.h"
#include "securehttp.h"
#include "platform/transfer.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTcpServer>
#include <QTest>

using Error = DownloadResult::Error;

namespace {

constexpr qint64 MiB = 1024 * 1024;

} // namespace

class TestDownloadPeers : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void tls_data();
    void tls();
    void credentials_data();
    void credentials();
    void requestAsSent_data();
    void requestAsSent();
    void proxies_data();
    void proxies();

private:
    CamServerProcess m_server;
    CamServerProcess m_other; // the far end of chains across ports
};

void TestDownloadPeers::initTestCase()
{
    QVERIFY(m_server.start());
    QVERIFY(m_other.start());
}
// https: the answer of a server whose certificate is trusted, on one connection for many
// requests; a refusal, with its reason, where it is not.
void TestDownloadPeers::tls_data()
{
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("reason"); // what the error text holds
    QTest::newRow("trusted") << true << "127.0.0.1" << QString();
    QTest::newRow("not trusted") << false << "127.0.0.1" << "certificate";
    QTest::newRow("name not in the certificate") << true << "localhost" << "localhost";
}
void TestDownloadPeers::tls()
{
    QFETCH(bool, trusted);
    QFETCH(QString, host);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QString error;
    QVERIFY2(makeSelfSignedCertificate(dir.path(), &error), qPrintable(error));
    CamServerProcess server({QStringLiteral("--log"), QStringLiteral("--tls-cert"), dir.filePath(QStringLiteral("cert.pem")),
                             QStringLiteral("--tls-key"), dir.filePath(QStringLiteral("key.pem"))});
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    if (trusted)
        qputenv("SSL_CERT_FILE", dir.filePath(QStringLiteral("cert.pem")).toLocal8Bit());
    const auto restore = qScopeGuard([] { qunsetenv("SSL_CERT_FILE"); });

    Transfer transfer;
    const QString address = QStringLiteral("https://%1:%2/cams/1001.jpg?size=64x48").arg(host).arg(server.port());
    for (int refresh = 0; refresh < 5; ++refresh) {
        const DownloadResult r = download(transfer, {address});
        if (!reason.isEmpty()) {
            QCOMPARE(r.error, Error::Network);
            QVERIFY2(r.errorText.contains(reason), qPrintable(r.errorText));
            QVERIFY(r.body.isEmpty());
            QVERIFY(!server.output().contains("GET "));
            return;
        }
        QVERIFY2(r.ok(), qPrintable(r.errorText));
        QCOMPARE(r.httpStatus, 200);
        QVERIFY(r.body.startsWith("\xFF\xD8"));
    }
    QTRY_COMPARE(server.output().count("GET /cams/1001.jpg"), 5);
    QCOMPARE(server.output().count("connection from "), 1);
}
// Credentials in the address answer the server's challenge, and go to the address's own
// server only: never to the one a redirect leads to.
void TestDownloadPeers::credentials_data()
{
    QTest::addColumn<QString>("auth");      // the protected server's --auth
    QTest::addColumn<QString>("password");  // the one in the address, for the user "cam"
    QTest::addColumn<bool>("redirected");   // the address is on the open server, which redirects
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("schemes"); // the Authorization schemes the protected server saw

    const QString digest = QStringLiteral("digest:cam:SECRET");
    QTest::newRow("digest") << digest << "SECRET" << false << 200 << QStringList{QStringLiteral("Digest")};
    QTest::newRow("basic") << QStringLiteral("basic:cam:SECRET") << "SECRET" << false << 200 << QStringList{QStringLiteral("Basic")};
    QTest::newRow("digest, wrong password") << digest << "WRONG" << false << 401 << QStringList{QStringLiteral("Digest")};
    QTest::newRow("not sent to another host") << digest << "SECRET" << true << 401 << QStringList();
}
void TestDownloadPeers::credentials()
{
    QFETCH(QString, auth);
    QFETCH(QString, password);
    QFETCH(bool, redirected);
    QFETCH(int, status);
    QFETCH(QStringList, schemes);

    CamServerProcess protectedServer({QStringLiteral("--auth"), auth});
    QVERIFY2(protectedServer.start(), qPrintable(protectedServer.errorString()));
    const QString picture = QStringLiteral("/cams/1001.jpg?size=64x48");
    const QString credentials = QStringLiteral("http://cam:") + password + QStringLiteral("@127.0.0.1:");
    QString address = credentials + QString::number(protectedServer.port()) + picture;
    if (redirected) {
        QVERIFY(m_server.setFault(QStringLiteral("/x"), QStringLiteral("redirect:") + protectedServer.baseUrl() + picture));
        address = credentials + QString::number(m_server.port()) + QStringLiteral("/x");
    }
    Transfer transfer;
    const DownloadResult r = download(transfer, {address});
    QVERIFY(m_server.clearFaults());
    QVERIFY2(r.ok(), qPrintable(r.errorText));
    QCOMPARE(r.httpStatus, status);
    const QStringList log = protectedServer.requests();
    QVERIFY2(!log.isEmpty(), "the protected server was asked");
    QCOMPARE(loggedAuthorizationSchemes(log), schemes);
}
// What goes out on the wire for an address: the request line, the host, credentials from
// the address once the server asks for them, all on one connection kept open.
void TestDownloadPeers::requestAsSent_data()
{
    QTest::addColumn<QString>("address");       // {port} stands for the listening port
    QTest::addColumn<QByteArray>("requestLine");
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<QByteArray>("authorization"); // empty: none sent

    QTest::newRow("no path") << "http://127.0.0.1:{port}" << QByteArray("GET / HTTP/1.1") << QByteArray("127.0.0.1:{port}")
                             << QByteArray();
    QTest::newRow("query kept, fragment dropped") << "http://127.0.0.1:{port}/cams/a.jpg?x=1&y=%2F#top"
                                                  << QByteArray("GET /cams/a.jpg?x=1&y=%2F HTTP/1.1")
                                                  << QByteArray("127.0.0.1:{port}") << QByteArray();
    QTest::newRow("dot segments") << "http://127.0.0.1:{port}/a/./b/../c.jpg" << QByteArray("GET /a/c.jpg HTTP/1.1")
                                  << QByteArray("127.0.0.1:{port}") << QByteArray();
    QTest::newRow("double slashes kept") << "http://127.0.0.1:{port}//x//y.jpg" << QByteArray("GET //x//y.jpg HTTP/1.1")
                                         << QByteArray("127.0.0.1:{port}") << QByteArray();
    QTest::newRow("blank in the path") << "http://127.0.0.1:{port}/my cam.jpg" << QByteArray("GET /my%20cam.jpg HTTP/1.1")
                                       << QByteArray("127.0.0.1:{port}") << QByteArray();
    QTest::newRow("host name") << "http://localhost:{port}/x" << QByteArray("GET /x HTTP/1.1")
                               << QByteArray("localhost:{port}") << QByteArray();
    QTest::newRow("user and password") << "http://cam:p%40ss@127.0.0.1:{port}/x" << QByteArray("GET /x HTTP/1.1")
                                       << QByteArray("127.0.0.1:{port}")
                                       << QByteArray("Basic " + QByteArray("cam:p@ss").toBase64());
}
void TestDownloadPeers::requestAsSent()
{
    QFETCH(QString, address);
    QFETCH(QByteArray, requestLine);
    QFETCH(QByteArray, host);
    QFETCH(QByteArray, authorization);

    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const QByteArray port = QByteArray::number(server.serverPort());
    QByteArray pending;
    QByteArray asked; // the last request's head
    int connections = 0;
    connect(&server, &QTcpServer::newConnection, this, [&] {
        QTcpSocket *client = server.nextPendingConnection();
        ++connections;
        connect(client, &QIODevice::readyRead, client, [&, client] {
            pending += client->readAll();
            for (qsizetype end; (end = pending.indexOf("\r\n\r\n")) >= 0; pending.remove(0, end + 4)) {
                asked = pending.left(end + 4);
                const bool challenge = !authorization.isEmpty() && !asked.contains("\r\nAuthorization:");
                client->write(challenge ? "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"cams\"\r\n"
                                          "Content-Length: 0\r\n\r\n"
                                        : "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
            }
        });
    });

    Transfer transfer;
    const DownloadResult r = download(transfer, {QString(address).replace(QLatin1String("{port}"), QLatin1String(port))});
    QVERIFY2(r.ok(), qPrintable(r.errorText));
    QCOMPARE(r.body, QByteArray("ok"));
    QCOMPARE(connections, 1);

    const QList<QByteArray> lines = asked.left(asked.indexOf("\r\n\r\n")).split('\n');
    QCOMPARE(lines.first().trimmed(), requestLine);
    QMap<QByteArray, QByteArray> fields;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        fields.insert(line.left(line.indexOf(':')).toLower(), line.mid(line.indexOf(':') + 1).trimmed());
    }
    QCOMPARE(fields.value("host"), QByteArray(host).replace("{port}", port));
    QCOMPARE(fields.value("authorization"), authorization);
    QVERIFY(fields.value("connection") != "close");
    QCOMPARE(fields.value("accept-encoding"), QByteArray("identity"));
    QCOMPARE(fields.value("user-agent"), QByteArray("lumora-viewer/5"));
}
void TestDownloadPeers::proxies_data()
{
    // The proxy is a stand-in on 127.0.0.1 of the kind the row's setting names (http, https,
    // socks5h); the cams' names are never looked up, as the proxy is asked in their place.
    QTest::addColumn<QByteArrayList>("environment"); // NAME=VALUE; {proxy}: the stand-in's port, {cert}: its certificate
    QTest::addColumn<QString>("address");   // {server}, {tlsserver}: a camserver's port, in the clear or https
    QTest::addColumn<QByteArray>("asked");  // the stand-in's first request line or SOCKS target; empty: never asked
    QTest::addColumn<QByteArray>("authorization");
    // How the stand-in answers a CONNECT; empty: the tunnel; without a blank line, header lines follow without end.
    QTest::addColumn<QByteArray>("tunnelAnswer");
    QTest::addColumn<int>("pauseMs"); // between the endless answer's lines; 0: as fast as taken
    QTest::addColumn<int>("error");

    const QByteArray httpProxy = "http_proxy=http://127.0.0.1:{proxy}";
    const QByteArray httpsProxy = "https_proxy=http://127.0.0.1:{proxy}";
    const QByteArray refused = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n";
    const QByteArray annBasic = "Basic YW5uOnMzY3JldA==";
    QTest::newRow("plain request, whole address") << QByteArrayList{httpProxy}
                                                  << QStringLiteral("http://cams.invalid:8080/camlist.php?x=1")
                                                  << QByteArray("GET http://cams.invalid:8080/camlist.php?x=1 HTTP/1.1")
                                                  << QByteArray() << refused << 0 << int(Error::None);
    QTest::newRow("the proxy's credentials") << QByteArrayList{"http_proxy=http://ann:s3cret@127.0.0.1:{proxy}"}
                                             << QStringLiteral("http://user:pw@cams.invalid/a.jpg")
                                             << QByteArray("GET http://cams.invalid/a.jpg HTTP/1.1") << annBasic << refused
                                             << 0 << int(Error::None);
    QTest::newRow("encrypted request tunnelled") << QByteArrayList{httpsProxy} << QStringLiteral("https://cams.invalid/a.jpg")
                                                 << QByteArray("CONNECT cams.invalid:443 HTTP/1.1") << QByteArray()
                                                 << refused << 0 << int(Error::Network);
    QTest::newRow("endless answer to the tunnel request")
        << QByteArrayList{httpsProxy} << QStringLiteral("https://cams.invalid/a.jpg")
        << QByteArray("CONNECT cams.invalid:443 HTTP/1.1") << QByteArray()
        << QByteArray("HTTP/1.1 200 Connection established\r\n") << 0 << int(Error::TooLarge);
    QTest::newRow("tunnel answer trickled") << QByteArrayList{httpsProxy} << QStringLiteral("https://cams.invalid/a.jpg")
                                            << QByteArray("CONNECT cams.invalid:443 HTTP/1.1") << QByteArray()
                                            << QByteArray("HTTP/1.1 200 Connection established\r\n") << 100
                                            << int(Error::Timeout);
    QTest::newRow("this machine stays direct") << QByteArrayList{httpProxy} << QStringLiteral("http://127.0.0.1:{server}/camlist.php")
                                               << QByteArray() << QByteArray() << refused << 0 << int(Error::None);
    QTest::newRow("localhost stays direct") << QByteArrayList{httpProxy} << QStringLiteral("http://localhost:{server}/camlist.php")
                                            << QByteArray() << QByteArray() << refused << 0 << int(Error::None);
    QTest::newRow("this machine in IPv6 form stays direct")
        << QByteArrayList{httpProxy} << QStringLiteral("http://[::ffff:127.0.0.1]:{server}/camlist.php") << QByteArray()
        << QByteArray() << refused << 0 << int(Error::None);
    QTest::newRow("any address stays direct") << QByteArrayList{httpProxy} << QStringLiteral("http://0.0.0.0:{server}/camlist.php")
                                              << QByteArray() << QByteArray() << refused << 0 << int(Error::None);
    // {hostsname}: this machine by a name of the hosts file.
    QTest::newRow("no_proxy's entry with the port asked goes direct")
        << QByteArrayList{httpProxy, "no_proxy={hostsname}:{server}"} << QStringLiteral("http://{hostsname}:{server}/camlist.php")
        << QByteArray() << QByteArray() << refused << 0 << int(Error::None);
    QTest::newRow("SOCKS5, the proxy resolves") << QByteArrayList{"all_proxy=socks5h://127.0.0.1:{proxy}"}
                                                << QStringLiteral("http://cams.invalid:{server}/camlist.php")
                                                << QByteArray("cams.invalid:{server}") << QByteArray() << QByteArray()
                                                << 0 << int(Error::None);
    QTest::newRow("HTTPS proxy with credentials, tunnel")
        << QByteArrayList{"https_proxy=https://ann:s3cret@127.0.0.1:{proxy}", "SSL_CERT_FILE={cert}"}
        << QStringLiteral("https://cams.invalid:{tlsserver}/camlist.php")
        << QByteArray("CONNECT cams.invalid:{tlsserver} HTTP/1.1") << annBasic << QByteArray() << 0 << int(Error::None);
}
void TestDownloadPeers::proxies()
{
    QFETCH(QByteArrayList, environment);
    QFETCH(QString, address);
    QFETCH(QByteArray, asked);
    QFETCH(QByteArray, authorization);
    QFETCH(QByteArray, tunnelAnswer);
    QFETCH(int, pauseMs);
    QFETCH(int, error);
    QVERIFY(m_server.clearFaults());
    const QByteArray hostsName = proxy_standins::loopbackNameInHostsFile();
    if (hostsName.isEmpty() && (environment.join() + address.toLatin1()).contains("{hostsname}"))
        QSKIP("The hosts file names 127.0.0.1 only as localhost");

    const QByteArray proxySetting = environment.first();
    const bool socks = proxySetting.contains("=socks5h://");
    QTemporaryDir dir;
    const QString cert = dir.filePath(QStringLiteral("cert.pem"));
    const QString key = dir.filePath(QStringLiteral("key.pem"));
    QString failure;
    if (environment.join().contains("{cert}"))
        QVERIFY2(makeSelfSignedCertificate(dir.path(), &failure), qPrintable(failure));
    std::unique_ptr<CamServerProcess> tlsServer;
    if (address.contains(QLatin1String("{tlsserver}"))) {
        tlsServer = std::make_unique<CamServerProcess>(
            QStringList{QStringLiteral("--tls-cert"), cert, QStringLiteral("--tls-key"), key});
        QVERIFY2(tlsServer->start(), qPrintable(tlsServer->errorString()));
    }
    HttpProxyStandIn httpStandIn;
    SocksStandIn socksStandIn;
    httpStandIn.tunnelAnswer = tunnelAnswer;
    httpStandIn.pauseMs = pauseMs;
    if (socks)
        QVERIFY(socksStandIn.listen());
    else if (proxySetting.contains("=https://"))
        QVERIFY(httpStandIn.listen(cert, key));
    else
        QVERIFY(httpStandIn.listen());

    const auto fill = [&](QByteArray text) {
        return text.replace("{proxy}", QByteArray::number(socks ? socksStandIn.port() : httpStandIn.port()))
            .replace("{cert}", cert.toLocal8Bit())
            .replace("{hostsname}", hostsName)
            .replace("{server}", QByteArray::number(m_server.port()))
            .replace("{tlsserver}", QByteArray::number(tlsServer ? tlsServer->port() : 0));
    };
    QList<QByteArray> names;
    for (const QByteArray &setting : environment) {
        names.append(setting.left(setting.indexOf('=')));
        qputenv(names.last().constData(), fill(setting.mid(setting.indexOf('=') + 1)));
    }
    const auto restore = qScopeGuard([&] {
        for (const QByteArray &name : names)
            qunsetenv(name.constData());
    });

    DownloadRequest request{QString::fromLatin1(fill(address.toLatin1()))};
    Transfer transfer;
    request.timeoutMs = pauseMs ? 1000 : 5000;
    request.deadlineMs = 3 * request.timeoutMs;
    MemoryWatch memory;
    QElapsedTimer clock;
    clock.start();
    const DownloadResult r = download(transfer, request);
    QCOMPARE(socks ? socksStandIn.asked() : httpStandIn.asked(), fill(asked));
    QCOMPARE(int(r.error), error);
    if (asked.isEmpty()) {
        QVERIFY2(r.httpStatus == 200 && r.body != "via proxy", qPrintable(r.errorText));
        return;
    }
    if (error != int(Error::None)) {
        // Refused at once, the header section held to its cap and to the time-out.
        QVERIFY2(clock.elapsed() < (pauseMs ? request.timeoutMs * 3 / 2 : request.timeoutMs / 2),
                 qPrintable(QString::number(clock.elapsed())));
        QVERIFY2(memory.growth() < 16 * MiB, qPrintable(QString::number(memory.growth())));
        return;
    }
    const QByteArray head = httpStandIn.head();
    const QRegularExpression field(QStringLiteral("\r\nProxy-Authorization: ([^\r]*)\r\n"));
    QCOMPARE(field.match(QString::fromLatin1(head)).captured(1).toLatin1(), authorization);
    if (tunnelAnswer.isEmpty()) {
        QVERIFY2(r.httpStatus == 200 && r.body.contains(";"), "the catalogue came through the tunnel");
        return;
    }
    QCOMPARE(r.body, QByteArray("via proxy"));
    // The server's credentials go to the server only, in their own field.
    QVERIFY(!head.contains("user:pw") && !head.left(head.indexOf("\r\n")).contains("@"));
}

QTEST_GUILESS_MAIN(TestDownloadPeers)
#include "tst_downloadpeers.moc"
