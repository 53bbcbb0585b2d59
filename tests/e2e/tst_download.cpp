#include "camserverprocess.h"
#include "memorywatch.h"
#include "proxystandins.h"
#include "securehttp.h"
#include "platform/download.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QSignalSpy>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

using Error = DownloadResult::Error;

namespace {

constexpr qint64 MiB = 1024 * 1024;

enum class Via { SameServer, OtherHostName, OtherPort };

// start(), then the event loop until the handler has finished; its result.
DownloadResult download(Transfer &transfer, const DownloadRequest &request)
{
    DownloadResult result;
    QEventLoop loop;
    QObject::connect(transfer.start(request), &DownloadHandler::finished, &loop, [&](const DownloadResult &r) {
        result = r;
        loop.quit();
    });
    loop.exec();
    return result;
}

} // namespace

Q_DECLARE_METATYPE(Via)

class TestDownload : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void answers_data();
    void answers();
    void refusesAddresses_data();
    void refusesAddresses();
    void refusedConnection();
    void statusLineAndType_data();
    void statusLineAndType();
    void statesRise();
    void timeOuts();
    void cancelAndSideBySide();
    void finishedOnce_data();
    void finishedOnce();
    void keepsHandlingEvents();
    void redirectHops_data();
    void redirectHops();
    void refusedHopInAChain();
    void endlessBodyMemory_data();
    void endlessBodyMemory();
    void headerPhase_data();
    void headerPhase();
    void nextTransferAfterLongHeader_data();
    void nextTransferAfterLongHeader();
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

void TestDownload::initTestCase()
{
    QVERIFY(m_server.start());
    QVERIFY(m_other.start());
}

void TestDownload::answers_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("bodyStart");
    QTest::addColumn<bool>("compressed"); // asked for as a document, gzip accepted

    QTest::newRow("normal") << QString() << int(Error::None) << 200 << QByteArray() << false;
    QTest::newRow("http error keeps its page") << "status:404" << int(Error::None) << 404 << QByteArray("<") << false;
    QTest::newRow("empty body") << "empty" << int(Error::None) << 200 << QByteArray() << false;
    QTest::newRow("html page") << "html" << int(Error::None) << 200 << QByteArray("<") << false;
    QTest::newRow("cut short") << "truncate:100" << int(Error::Network) << 200 << QByteArray() << false;
    QTest::newRow("connection reset") << "reset" << int(Error::Network) << 0 << QByteArray() << false;
    QTest::newRow("body to the close, reset") << "reset-after:100" << int(Error::Network) << 0 << QByteArray() << false;
    QTest::newRow("redirect followed") << "redirect:/comments.php?camid=none" << int(Error::None) << 200 << QByteArray() << false;
    QTest::newRow("redirect loop") << "redirect-loop" << int(Error::TooManyRedirects) << 0 << QByteArray() << false;
    QTest::newRow("redirect to a file") << "redirect:file:///etc/passwd" << int(Error::RefusedRedirect) << 0 << QByteArray() << false;
    QTest::newRow("over the cap") << "bytes:20971520" << int(Error::TooLarge) << 0 << QByteArray() << false;
    QTest::newRow("endless chunked body") << "endless" << int(Error::TooLarge) << 0 << QByteArray() << false;
    QTest::newRow("redirect chain of 10") << "redirect-chain:10" << int(Error::None) << 200 << QByteArray() << false;
    QTest::newRow("redirect chain of 11") << "redirect-chain:11" << int(Error::TooManyRedirects) << 0 << QByteArray() << false;
    QTest::newRow("header section under 64 KiB") << "long-header:65000" << int(Error::None) << 200 << QByteArray() << false;
    QTest::newRow("header section over 64 KiB") << "long-header:65537" << int(Error::TooLarge) << 0 << QByteArray() << false;
    QTest::newRow("100 MB header line") << "long-header:100000000" << int(Error::TooLarge) << 0 << QByteArray() << false;
    QTest::newRow("gzip-compressed catalogue") << QString() << int(Error::None) << 200 << QByteArray() << true;
    // 256 MiB of zeros in 256 KiB.
    QTest::newRow("gzip bomb over the cap") << "gzip-bomb:268435456" << int(Error::TooLarge) << 0 << QByteArray() << true;
    QTest::newRow("gzip unasked, kept as sent") << "gzip-bomb:268435456" << int(Error::None) << 200 << QByteArray("\x1f\x8b") << false;
}

void TestDownload::answers()
{
    QFETCH(QString, fault);
    QFETCH(int, error);
    QFETCH(int, status);
    QFETCH(QByteArray, bodyStart);
    QFETCH(bool, compressed);

    const QString path = QStringLiteral("/camlist.php");
    QVERIFY(m_server.clearFaults());
    if (!fault.isEmpty())
        QVERIFY(m_server.setFault(path, fault));

    Transfer transfer;
    DownloadRequest request;
    request.address = m_server.baseUrl() + path;
    request.maxBytes = CatalogueMaxBytes;
    request.timeoutMs = 5000;
    request.compressed = compressed;
    const DownloadResult r = download(transfer, request);
    QCOMPARE(int(r.error), error);
    QVERIFY(!transfer.hasRunning());
    if (error != int(Error::None)) {
        QVERIFY(r.body.isEmpty());
        QVERIFY(!r.errorText.isEmpty());
        return;
    }
    QCOMPARE(r.httpStatus, status);
    QVERIFY(r.body.startsWith(bodyStart));
    if (fault.isEmpty() || fault.startsWith(QLatin1String("redirect-chain")) || fault.startsWith(QLatin1String("long-header")))
        QVERIFY(r.body.contains(";"));
    if (fault == QLatin1String("empty"))
        QVERIFY(r.body.isEmpty());
    if (compressed && fault.isEmpty()) {
        QCOMPARE(r.body, m_server.get(path.toLatin1()).body);
        QVERIFY2(r.receivedBytes < r.body.size(), "it came compressed");
    }
    QVERIFY(m_server.clearFaults());
}

void TestDownload::refusesAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("error");
    QTest::newRow("path alone") << "/camlist.php" << int(Error::InvalidAddress);
    QTest::newRow("empty") << "" << int(Error::InvalidAddress);
    QTest::newRow("no host") << "http:///camlist.php" << int(Error::InvalidAddress);
    QTest::newRow("file") << "file:///etc/passwd" << int(Error::UnsupportedScheme);
    QTest::newRow("ftp") << "ftp://127.0.0.1/x" << int(Error::UnsupportedScheme);
    QTest::newRow("data") << "data:text/plain,hello" << int(Error::UnsupportedScheme);
}

void TestDownload::refusesAddresses()
{
    QFETCH(QString, address);
    QFETCH(int, error);
    Transfer transfer;
    const DownloadResult r = download(transfer, {address});
    QCOMPARE(int(r.error), error);
    QVERIFY(r.body.isEmpty());
}

void TestDownload::refusedConnection()
{
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    Transfer transfer;
    const DownloadResult r = download(transfer, {QStringLiteral("http://127.0.0.1:%1/camlist.php").arg(port)});
    QCOMPARE(r.error, Error::Network);
    QCOMPARE(r.errorText, QStringLiteral("Connection refused"));
}

// What an answer says about itself, for the reason a picture is not shown.
void TestDownload::statusLineAndType_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("phrase");
    QTest::addColumn<QByteArray>("type");
    QTest::newRow("picture") << QString() << 200 << QByteArray("OK") << QByteArray("image/jpeg");
    QTest::newRow("404") << "status:404" << 404 << QByteArray("Not Found") << QByteArray("text/html; charset=utf-8");
    QTest::newRow("503") << "status:503" << 503 << QByteArray("Service Unavailable")
                         << QByteArray("text/html; charset=utf-8");
    QTest::newRow("html") << "html" << 200 << QByteArray("OK") << QByteArray("text/html; charset=utf-8");
}

void TestDownload::statusLineAndType()
{
    QFETCH(QString, fault);
    QFETCH(int, status);
    QFETCH(QByteArray, phrase);
    QFETCH(QByteArray, type);
    const QString path = QStringLiteral("/cams/1001.jpg");
    QVERIFY(m_server.clearFaults());
    if (!fault.isEmpty())
        QVERIFY(m_server.setFault(path, fault));
    Transfer transfer;
    const DownloadResult r = download(transfer, {m_server.baseUrl() + path});
    QVERIFY(m_server.clearFaults());
    QCOMPARE(r.error, Error::None);
    QCOMPARE(r.httpStatus, status);
    QCOMPARE(r.reasonPhrase, phrase);
    QCOMPARE(r.contentType, type);
}

void TestDownload::statesRise()
{
    QVERIFY(m_server.clearFaults());
    Transfer transfer;
    QList<int> codes;
    connect(&transfer, &Transfer::stateChanged, this, [&](int c) { codes.append(c); });
    QVERIFY(download(transfer, {m_server.baseUrl() + QStringLiteral("/camlist.php")}).ok());
    QVERIFY(codes.size() >= 3);
    for (int i = 1; i < codes.size(); ++i)
        QVERIFY2(codes[i] > codes[i - 1], "state codes rise");
    QCOMPARE(codes.last(), int(Transfer::ResponseCompleted));

    // A second transfer starts from the bottom again; a failure ends in the error code.
    codes.clear();
    QVERIFY(m_server.setFault(QStringLiteral("/camlist.php"), QStringLiteral("reset")));
    QVERIFY(!download(transfer, {m_server.baseUrl() + QStringLiteral("/camlist.php")}).ok());
    QCOMPARE(codes.first(), int(Transfer::ResolvingHost));
    QCOMPARE(codes.last(), int(Transfer::Failed));
    QVERIFY(m_server.clearFaults());
}

void TestDownload::timeOuts()
{
    const QString path = QStringLiteral("/comments.php");
    Transfer transfer;
    QElapsedTimer clock;

    // Nothing at all arrives: the inactivity time-out.
    QVERIFY(m_server.setFault(path, QStringLiteral("stall")));
    DownloadRequest stalled{m_server.baseUrl() + path + QStringLiteral("?camid=1")};
    stalled.timeoutMs = 400;
    clock.start();
    DownloadResult r = download(transfer, stalled);
    QCOMPARE(r.error, Error::Timeout);
    QVERIFY2(clock.elapsed() < 5000, "the time-out ends the wait");

    // A trickle keeps the transfer alive but the deadline still ends it.
    QVERIFY(m_server.clearFaults());
    QVERIFY(m_server.setFault(QStringLiteral("/camlist.php"), QStringLiteral("slow:50")));
    DownloadRequest slow{m_server.baseUrl() + QStringLiteral("/camlist.php")};
    slow.timeoutMs = 3000;
    slow.deadlineMs = 700;
    clock.restart();
    r = download(transfer, slow);
    QCOMPARE(r.error, Error::Timeout);
    QVERIFY(clock.elapsed() < 5000);
    QVERIFY(m_server.clearFaults());
}

// Transfers run side by side; a cancel ends them all at once, and a transfer started after
// it runs as if nothing had been.
void TestDownload::cancelAndSideBySide()
{
    const QString path = QStringLiteral("/camlist.php");
    QVERIFY(m_server.setFault(path, QStringLiteral("stall")));
    Transfer transfer;
    DownloadResult beside;
    bool besideRan = false;
    QList<int> afterCancel;
    QPointer<DownloadHandler> second;
    QPointer<DownloadHandler> next;
    QTimer::singleShot(150, this, [&] {
        QVERIFY(transfer.hasRunning());
        beside = download(transfer, {m_server.baseUrl() + QStringLiteral("/comments.php?camid=none")});
        besideRan = true;
        second = transfer.start({m_server.baseUrl() + path});
        transfer.cancel();
        QVERIFY(!transfer.hasRunning());
        connect(&transfer, &Transfer::stateChanged, this, [&](int c) { afterCancel.append(c); });
        next = transfer.start({m_server.baseUrl() + QStringLiteral("/comments.php?camid=none")});
    });
    QElapsedTimer clock;
    clock.start();
    const DownloadResult r = download(transfer, {m_server.baseUrl() + path});
    QVERIFY(besideRan);
    QVERIFY2(beside.ok(), qPrintable(beside.errorText));
    QCOMPARE(r.error, Error::Cancelled);
    QVERIFY(clock.elapsed() < 5000);

    // The transfer's states after the cancel are the next transfer's alone.
    QTRY_VERIFY(!next && !second);
    QVERIFY(!transfer.hasRunning());
    QVERIFY(!afterCancel.isEmpty());
    QCOMPARE(afterCancel.first(), int(Transfer::ResolvingHost));
    QCOMPARE(afterCancel.last(), int(Transfer::ResponseCompleted));
    QVERIFY(m_server.clearFaults());
    QVERIFY(download(transfer, {m_server.baseUrl() + path}).ok());
}

// Whatever happens to a handler, finished() comes once, from the event loop, and the
// handler goes after it.
void TestDownload::finishedOnce_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("cancelAt"); // "", "start", "request sent", "finished"
    QTest::addColumn<int>("error");

    QTest::newRow("answer") << QString() << QString() << int(Error::None);
    QTest::newRow("failure") << "reset" << QString() << int(Error::Network);
    QTest::newRow("refused address") << "invalid" << QString() << int(Error::UnsupportedScheme);
    QTest::newRow("cancel before connecting") << "stall" << "start" << int(Error::Cancelled);
    QTest::newRow("cancel while waiting") << "stall" << "request sent" << int(Error::Cancelled);
    QTest::newRow("cancel after finishing") << QString() << "finished" << int(Error::None);
}

void TestDownload::finishedOnce()
{
    QFETCH(QString, fault);
    QFETCH(QString, cancelAt);
    QFETCH(int, error);

    const QString path = QStringLiteral("/camlist.php");
    QVERIFY(m_server.clearFaults());
    if (fault != QLatin1String("invalid") && !fault.isEmpty())
        QVERIFY(m_server.setFault(path, fault));
    const QString address = fault == QLatin1String("invalid") ? QStringLiteral("ftp://127.0.0.1/x")
                                                               : m_server.baseUrl() + path;
    const int requestsBefore = m_server.requests().size();

    Transfer transfer;
    QPointer<DownloadHandler> handler = transfer.start({address});
    QVERIFY(handler);
    QSignalSpy finished(handler.data(), &DownloadHandler::finished);
    QList<int> codes;
    connect(handler, &DownloadHandler::stateChanged, this, [&](int code) {
        codes.append(code);
        if (code == Transfer::RequestSent && cancelAt == QLatin1String("request sent"))
            handler->cancel();
    });
    connect(handler, &DownloadHandler::finished, this, [&] {
        if (cancelAt == QLatin1String("finished"))
            handler->cancel();
    });
    if (cancelAt == QLatin1String("start"))
        handler->cancel();
    QCOMPARE(finished.count(), 0); // nothing from within start() or cancel()

    QVERIFY(finished.wait(5000));
    QTest::qWait(200);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(int(finished.at(0).at(0).value<DownloadResult>().error), error);
    QVERIFY2(!handler, "the handler deletes itself after finishing");
    QVERIFY(!transfer.hasRunning());
    if (cancelAt == QLatin1String("start")) {
        QVERIFY(codes.isEmpty());
        QCOMPARE(m_server.requests().size(), requestsBefore);
    }
    if (cancelAt == QLatin1String("request sent"))
        QCOMPARE(codes.last(), int(Transfer::Failed));
    QVERIFY(m_server.clearFaults());
}

void TestDownload::keepsHandlingEvents()
{
    const QString path = QStringLiteral("/camlist.php");
    QVERIFY(m_server.setFault(path, QStringLiteral("delay:1200")));
    Transfer transfer;
    int handled = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&] { ++handled; });
    ticker.start(50);
    bool posted = false;
    QMetaObject::invokeMethod(this, [&] { posted = true; }, Qt::QueuedConnection);
    const DownloadResult r = download(transfer, {m_server.baseUrl() + path});
    QVERIFY(r.ok());
    QVERIFY2(posted, "a queued event runs while the download waits");
    QVERIFY2(handled >= 5, "timers keep firing while the download waits");
    QVERIFY(m_server.clearFaults());
}

// Each hop of a chain is asked for exactly once, whichever server, port or host name it
// leads to, and the chain's end is the answer; an eleventh hop is one too many.
void TestDownload::redirectHops_data()
{
    QTest::addColumn<int>("hops");
    QTest::addColumn<Via>("via");
    QTest::addColumn<int>("error");

    for (const int hops : {1, 2, 5, 10}) {
        QTest::addRow("%d on one server", hops) << hops << Via::SameServer << int(Error::None);
        QTest::addRow("%d across ports", hops) << hops << Via::OtherPort << int(Error::None);
    }
    QTest::newRow("3 across host names") << 3 << Via::OtherHostName << int(Error::None);
    QTest::newRow("10 across host names") << 10 << Via::OtherHostName << int(Error::None);
    QTest::newRow("11 on one server") << 11 << Via::SameServer << int(Error::TooManyRedirects);
    QTest::newRow("11 across ports") << 11 << Via::OtherPort << int(Error::TooManyRedirects);
}

void TestDownload::redirectHops()
{
    QFETCH(int, hops);
    QFETCH(Via, via);
    QFETCH(int, error);

    const QString path = QStringLiteral("/comments.php");
    const QByteArray target = "/comments.php?camid=1001";
    const QByteArray direct = m_server.get(target).body;
    QVERIFY(!direct.isEmpty());

    QString mode = QStringLiteral("redirect-chain:%1").arg(hops);
    for (CamServerProcess *server : {&m_server, &m_other}) {
        QVERIFY(server->clearFaults());
        QVERIFY(server->resetLog());
    }
    if (via == Via::OtherHostName) {
        QVERIFY(m_server.setFault(path, mode + QStringLiteral(":http://localhost:%1").arg(m_server.port())));
    } else if (via == Via::OtherPort) {
        QVERIFY(m_server.setFault(path, mode + QLatin1Char(':') + m_other.baseUrl()));
        QVERIFY(m_other.setFault(path, mode + QLatin1Char(':') + m_server.baseUrl()));
    } else {
        QVERIFY(m_server.setFault(path, mode));
    }

    Transfer transfer;
    QList<int> codes;
    connect(&transfer, &Transfer::stateChanged, this, [&](int c) { codes.append(c); });
    DownloadRequest request{m_server.baseUrl() + QString::fromLatin1(target), CatalogueMaxBytes, 5000};
    const DownloadResult r = download(transfer, request);
    QCOMPARE(int(r.error), error);
    if (error == int(Error::None)) {
        QCOMPARE(r.httpStatus, 200);
        QCOMPARE(r.body, direct);
    }
    for (int i = 1; i < codes.size(); ++i)
        QVERIFY2(codes[i] > codes[i - 1], "state codes rise across the hops");

    // Every hop that was followed went out once; none beyond the tenth.
    const QStringList seen = m_server.requests() + m_other.requests();
    const int followed = qMin(hops, 10);
    for (int hop = 0; hop <= followed; ++hop) {
        const QString asked = QStringLiteral("GET ") + QString::fromLatin1(target)
            + (hop > 0 ? QStringLiteral("&_hop=%1").arg(hop) : QString()) + QLatin1Char(' ');
        int count = 0;
        for (const QString &line : seen)
            count += line.startsWith(asked);
        QVERIFY2(count == 1, qPrintable(asked + QStringLiteral(": %1 times; ").arg(count) + seen.join(QLatin1Char('|'))));
    }
    QCOMPARE(int(seen.size()), followed + 1);
    if (via == Via::OtherPort && hops > 1)
        QVERIFY(!m_other.requests().isEmpty());

    for (CamServerProcess *server : {&m_server, &m_other})
        QVERIFY(server->clearFaults());
}

// The scheme policy holds for every hop, not just the first.
void TestDownload::refusedHopInAChain()
{
    QVERIFY(m_server.clearFaults());
    QVERIFY(m_server.resetLog());
    QVERIFY(m_server.setFault(QStringLiteral("/first"), QStringLiteral("redirect:/second")));
    QVERIFY(m_server.setFault(QStringLiteral("/second"), QStringLiteral("redirect:{base}/third")));
    QVERIFY(m_server.setFault(QStringLiteral("/third"), QStringLiteral("redirect:data:text/plain,hello")));
    Transfer transfer;
    const DownloadResult r = download(transfer, {m_server.baseUrl() + QStringLiteral("/first")});
    QCOMPARE(r.error, Error::RefusedRedirect);
    QVERIFY(r.body.isEmpty());
    QCOMPARE(m_server.requests(), (QStringList{QStringLiteral("GET /first 302"), QStringLiteral("GET /second 302"),
                                               QStringLiteral("GET /third 302")}));
    QVERIFY(m_server.clearFaults());
}

// An answer without end as fast as loopback carries it, or one that inflates far past the
// cap: the transfer stops at the cap, and what the process holds meanwhile stays within
// one and a half times the cap (growing by copies left about twice).
void TestDownload::endlessBodyMemory_data()
{
    QTest::addColumn<qint64>("cap");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("compressed");
    QTest::newRow("catalogue cap") << CatalogueMaxBytes << "endless" << false;
    QTest::newRow("picture cap") << PictureMaxBytes << "endless" << false;
    QTest::newRow("gzip bomb, catalogue cap") << CatalogueMaxBytes << "gzip-bomb:268435456" << true;
}

void TestDownload::endlessBodyMemory()
{
    QFETCH(qint64, cap);
    QFETCH(QString, mode);
    QFETCH(bool, compressed);
    QVERIFY(m_server.setFault(QStringLiteral("/camlist.php"), mode));
    Transfer transfer;
    DownloadRequest request{m_server.baseUrl() + QStringLiteral("/camlist.php"), cap, 5000};
    request.compressed = compressed;
    MemoryWatch memory;
    QElapsedTimer clock;
    clock.start();
    const DownloadResult r = download(transfer, request);
    const qint64 growth = memory.growth();
    QCOMPARE(r.error, Error::TooLarge);
    QVERIFY(r.body.isEmpty());
    QVERIFY2(growth < cap + cap / 2, qPrintable(QStringLiteral("%1 MiB").arg(growth / double(MiB))));
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(m_server.clearFaults());
}

// The time-outs and the size limit cover the header section as they do the body.
void TestDownload::headerPhase_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<int>("deadlineMs");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("text");   // how the error text begins
    QTest::addColumn<int>("minMs");
    QTest::addColumn<int>("maxMs");

    QTest::newRow("100 MB line at full speed") << "long-header:100000000" << 3000 << 300000 << int(Error::TooLarge)
                                               << "The answer's header section" << 0 << 1500;
    QTest::newRow("endless line at full speed") << "long-header:1000000000000" << 3000 << 300000
                                                << int(Error::TooLarge) << "The answer's header section" << 0 << 1500;
    // 200 kB/s: past 64 KiB in a third of a second, long before any time-out.
    QTest::newRow("trickled past 64 KiB") << "long-header:1000000:200000" << 3000 << 300000 << int(Error::TooLarge)
                                          << "The answer's header section" << 200 << 2500;
    // A byte a second: the gaps outlast the time-out, and so does the section.
    QTest::newRow("a byte a second") << "long-header:100000:1" << 500 << 300000 << int(Error::Timeout)
                                     << "No " << 400 << 2000;
    // Steady bytes, yet the section is not whole within the time-out.
    QTest::newRow("2 kB/s for longer than the time-out") << "long-header:100000:2000" << 800 << 300000
                                                         << int(Error::Timeout) << "No complete header section"
                                                         << 700 << 2300;
    QTest::newRow("2 kB/s past the deadline") << "long-header:100000:2000" << 3000 << 600 << int(Error::Timeout)
                                              << "The transfer took longer" << 500 << 2100;
}

void TestDownload::headerPhase()
{
    QFETCH(QString, mode);
    QFETCH(int, timeoutMs);
    QFETCH(int, deadlineMs);
    QFETCH(int, error);
    QFETCH(QString, text);
    QFETCH(int, minMs);
    QFETCH(int, maxMs);

    QVERIFY(m_server.setFault(QStringLiteral("/camlist.php"), mode));
    Transfer transfer;
    DownloadRequest request{m_server.baseUrl() + QStringLiteral("/camlist.php"), CatalogueMaxBytes, timeoutMs};
    request.deadlineMs = deadlineMs;
    QElapsedTimer clock;
    clock.start();
    const DownloadResult r = download(transfer, request);
    const qint64 elapsed = clock.elapsed();
    QCOMPARE(int(r.error), error);
    QVERIFY2(r.errorText.startsWith(text), qPrintable(r.errorText));
    QVERIFY2(elapsed >= minMs && elapsed <= maxMs, qPrintable(QString::number(elapsed)));
    QVERIFY(!transfer.hasRunning());
    QVERIFY(m_server.clearFaults());
}

// A header that was given up on keeps nothing busy: the next transfer goes out at once.
void TestDownload::nextTransferAfterLongHeader_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("100 MB line") << "long-header:100000000";
    QTest::newRow("endless line") << "long-header:1000000000000";
}

void TestDownload::nextTransferAfterLongHeader()
{
    QFETCH(QString, mode);
    QVERIFY(m_server.setFault(QStringLiteral("/cams/*"), mode));
    Transfer transfer;
    DownloadRequest picture{m_server.baseUrl() + QStringLiteral("/cams/1001.jpg"), PictureMaxBytes, 1500};
    QVERIFY(!download(transfer, picture).ok());

    QElapsedTimer clock;
    clock.start();
    DownloadRequest comments{m_server.baseUrl() + QStringLiteral("/comments.php?camid=1001"), CatalogueMaxBytes, 5000};
    const DownloadResult r = download(transfer, comments);
    QVERIFY2(r.ok(), qPrintable(r.errorText));
    QVERIFY(!r.body.isEmpty());
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(m_server.clearFaults());
}

// https: the answer of a server whose certificate is trusted, on one connection for many
// requests; a refusal, with its reason, where it is not.
void TestDownload::tls_data()
{
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("reason"); // what the error text holds
    QTest::newRow("trusted") << true << "127.0.0.1" << QString();
    QTest::newRow("not trusted") << false << "127.0.0.1" << "certificate";
    QTest::newRow("name not in the certificate") << true << "localhost" << "localhost";
}

void TestDownload::tls()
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
void TestDownload::credentials_data()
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

void TestDownload::credentials()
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
void TestDownload::requestAsSent_data()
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

void TestDownload::requestAsSent()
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

void TestDownload::proxies_data()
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
    QTest::newRow("SOCKS5, the proxy resolves") << QByteArrayList{"all_proxy=socks5h://127.0.0.1:{proxy}"}
                                                << QStringLiteral("http://cams.invalid:{server}/camlist.php")
                                                << QByteArray("cams.invalid:{server}") << QByteArray() << QByteArray()
                                                << 0 << int(Error::None);
    QTest::newRow("HTTPS proxy with credentials, tunnel")
        << QByteArrayList{"https_proxy=https://ann:s3cret@127.0.0.1:{proxy}", "SSL_CERT_FILE={cert}"}
        << QStringLiteral("https://cams.invalid:{tlsserver}/camlist.php")
        << QByteArray("CONNECT cams.invalid:{tlsserver} HTTP/1.1") << annBasic << QByteArray() << 0 << int(Error::None);
}

void TestDownload::proxies()
{
    QFETCH(QByteArrayList, environment);
    QFETCH(QString, address);
    QFETCH(QByteArray, asked);
    QFETCH(QByteArray, authorization);
    QFETCH(QByteArray, tunnelAnswer);
    QFETCH(int, pauseMs);
    QFETCH(int, error);
    QVERIFY(m_server.clearFaults());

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

QTEST_GUILESS_MAIN(TestDownload)
#include "tst_download.moc"
