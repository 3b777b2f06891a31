// Who the server is: the settings DBSSLMode and DBSSLRootCert reach the connection, "verify-full"
// connects only to a server whose certificate names DBHost and is signed by that root, and a
// listener that declines TLS never receives the password. A server of the test's own runs for
// this (TLS needs a TCP port; the test server listens on a Unix socket only), with a
// certificate authority and certificates made here.
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "Fixture.h"
#include "app/FirstRun.h"
#include "core/ModHeader.h"
#include "core/ModSetup.h"
#include "platform/db/Db.h"

namespace {

const QString Password = "S3cret-for-tls";

bool run(const QString& program, const QStringList& args, const QString& asUser = QString()) {
    QProcess p;
    if (asUser.isEmpty()) p.start(program, args);
    else p.start("runuser", QStringList{"-u", asUser, "--", program} + args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning("%s failed: %s", qPrintable(program), p.readAllStandardError().constData());
        return false;
    }
    return true;
}

// A TCP port on 127.0.0.1 that nobody listens on just now.
int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

bool readFully(int fd, char* into, size_t n) {
    while (n > 0) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0) return false;
        const ssize_t got = ::read(fd, into, n);
        if (got <= 0) return false;
        into += got;
        n -= size_t(got);
    }
    return true;
}

quint32 bigEndian(const char* b) {
    return (quint32(quint8(b[0])) << 24) | (quint32(quint8(b[1])) << 16) | (quint32(quint8(b[2])) << 8) | quint8(b[3]);
}

// A listener on 127.0.0.1 that claims to be the server: it declines TLS (and GSS encryption),
// takes the start-up message and asks for the password in clear text. It records every password
// message it receives.
class Impostor {
public:
    Impostor() {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd, 4) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) == 0)
            port = ntohs(a.sin_port);
        worker = std::thread([this] { serve(); });
    }
    ~Impostor() {
        stop = true;
        if (worker.joinable()) worker.join();
        ::close(fd);
    }
    int port = 0;
    QByteArray passwords() {
        stop = true;
        if (worker.joinable()) worker.join();
        return received;
    }

private:
    void serve() {
        while (!stop) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const int c = ::accept(fd, nullptr, nullptr);
            if (c < 0) continue;
            converse(c);
            ::close(c);
        }
    }
    void converse(int c) {
        for (;;) {
            char head[8];
            if (!readFully(c, head, 8)) return;
            const quint32 length = bigEndian(head);
            const quint32 code = bigEndian(head + 4);
            if (length == 8 && (code == 80877103 || code == 80877104)) {   // SSLRequest, GSSENCRequest
                if (::write(c, "N", 1) != 1) return;
                continue;
            }
            if (length < 8 || length > 10000) return;
            QByteArray rest(int(length - 8), '\0');
            if (!readFully(c, rest.data(), size_t(rest.size()))) return;
            break;   // the start-up message
        }
        const char clearText[] = {'R', 0, 0, 0, 8, 0, 0, 0, 3};
        if (::write(c, clearText, sizeof clearText) != ssize_t(sizeof clearText)) return;
        char head[5];
        if (!readFully(c, head, 5)) return;
        const quint32 length = bigEndian(head + 1);
        if (length < 4 || length > 10000) return;
        QByteArray body(int(length - 4), '\0');
        if (!readFully(c, body.data(), size_t(body.size()))) return;
        if (head[0] == 'p') received += body;
    }
    int fd = -1;
    std::atomic<bool> stop{false};
    std::thread worker;
    QByteArray received;
};

}  // namespace

class ServerIdentityTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString bin;     // the server's programs
    QString data;    // its cluster
    QString user;    // who runs it ("" for this process's user)
    int port = 0;
    bool started = false;

    QString path(const QString& name) const { return dir.path() + "/" + name; }

    // The certificate authority `ca` (its key and its certificate ca.crt), and the server's
    // key and certificate for the host name "localhost" signed by it.
    bool makeCertificates() {
        for (const QString ca : {"ca", "stranger"}) {
            if (!run("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                                 "/CN=Quorvane test " + ca, "-keyout", path(ca + ".key"), "-out", path(ca + ".crt")}))
                return false;
        }
        QFile ext(path("server.ext"));
        if (!ext.open(QIODevice::WriteOnly)) return false;
        ext.write("subjectAltName=DNS:localhost\n");
        ext.close();
        return run("openssl", {"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost", "-keyout",
                               path("server.key"), "-out", path("server.csr")}) &&
               run("openssl", {"x509", "-req", "-in", path("server.csr"), "-CA", path("ca.crt"), "-CAkey",
                               path("ca.key"), "-CAcreateserial", "-days", "2", "-extfile", path("server.ext"),
                               "-out", path("server.crt")});
    }

    // The settings of a workstation that reaches host:port as the test role with mode and root.
    void settle(const QString& host, int onPort, const QString& mode, const QString& root) {
        ModHeader::reset();
        ModHeader::AppPath = path("station");
        QDir().mkpath(ModHeader::AppPath);
        QFile ini(ModHeader::AppPath + "/QV.ini");
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(QString("[SYSTEM]\nDBDriver=POSTGRES\nDBHost=%1\nDBPort=%2\nDBName=postgres\nDBUser=qvtest\n"
                          "PWD=%3\nDBSSLMode=%4\nDBSSLRootCert=%5\n")
                      .arg(host)
                      .arg(onPort)
                      .arg(Password, mode, root)
                      .toUtf8());
        ini.close();
        ModSetup::LoadSetup();
        Db::CloseIdleConnections();
    }

private slots:
    void initTestCase() {
        if (!Fixture::onServer()) return;   // each test says why it skips
        const QStringList bins = QDir("/usr/lib/postgresql").entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString& v : bins)
            if (QFile::exists("/usr/lib/postgresql/" + v + "/bin/initdb")) bin = "/usr/lib/postgresql/" + v + "/bin/";
        QVERIFY2(!bin.isEmpty(), "the server's programs are not installed");
        QVERIFY(dir.isValid());
        QVERIFY(makeCertificates());
        data = path("data");
        // The server refuses to run as root: it then runs as an unprivileged user, which owns
        // its key (as the server demands) and the folder.
        if (::getuid() == 0) user = "nobody";
        QFile pw(path("pw"));
        QVERIFY(pw.open(QIODevice::WriteOnly));
        pw.write(Password.toUtf8());
        pw.close();
        QFile hba(path("hba.conf"));
        QVERIFY(hba.open(QIODevice::WriteOnly));
        hba.write("hostssl all all 127.0.0.1/32 scram-sha-256\n");
        hba.close();
        QFile::setPermissions(path("server.key"), QFile::ReadOwner | QFile::WriteOwner);
        if (!user.isEmpty()) QVERIFY(run("chown", {"-R", user, dir.path()}));
        QVERIFY(run(bin + "initdb", {"-D", data, "-U", "qvtest", "--pwfile", path("pw"), "-A", "scram-sha-256",
                                     "-E", "UTF8", "--locale=C", "--no-sync"},
                    user));
        port = freePort();
        QVERIFY(port > 0);
        const QString options = QString("-c listen_addresses=127.0.0.1 -c port=%1 -c unix_socket_directories=%2 "
                                        "-c ssl=on -c ssl_cert_file=%3 -c ssl_key_file=%4 -c hba_file=%5 -c fsync=off")
                                    .arg(port)
                                    .arg(dir.path(), path("server.crt"), path("server.key"), path("hba.conf"));
        QVERIFY(run(bin + "pg_ctl", {"-D", data, "-l", path("server.log"), "-w", "-s", "start", "-o", options}, user));
        started = true;
    }
    void cleanupTestCase() {
        if (started) run(bin + "pg_ctl", {"-D", data, "-s", "-m", "immediate", "stop"}, user);
        Db::CloseIdleConnections();
        ModHeader::reset();
    }

    // The certificate must name the host the settings name and be signed by the root they name;
    // "verify-ca" checks only the signature, "require" neither.
    void onlyTheNamedServer_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("root");
        QTest::addColumn<bool>("connects");
        QTest::newRow("verify-full, the named host") << "localhost" << "verify-full" << "ca.crt" << true;
        QTest::newRow("verify-full, another name") << "127.0.0.1" << "verify-full" << "ca.crt" << false;
        QTest::newRow("verify-full, another authority") << "localhost" << "verify-full" << "stranger.crt" << false;
        QTest::newRow("verify-ca, another name") << "127.0.0.1" << "verify-ca" << "ca.crt" << true;
        // With a root named, libpq's "require" checks the signature as "verify-ca" does.
        QTest::newRow("require, another authority") << "localhost" << "require" << "stranger.crt" << false;
        QTest::newRow("require, no authority named") << "127.0.0.1" << "require" << "" << true;
        // The settings file's value is read whatever its letter case, as its keys are.
        QTest::newRow("Verify-Full, the named host") << "localhost" << "Verify-Full" << "ca.crt" << true;
        QTest::newRow("VERIFY-FULL, another name") << "127.0.0.1" << "VERIFY-FULL" << "ca.crt" << false;
    }
    void onlyTheNamedServer() {
        QFETCH(QString, host);
        QFETCH(QString, mode);
        QFETCH(QString, root);
        QFETCH(bool, connects);
        if (!started) QSKIP("a database server only");
        settle(host, port, mode, root.isEmpty() ? QString() : path(root));
        Db::Session s;
        QVERIFY2(s.ok() == connects, qPrintable(s.errorText()));
        if (connects)
            QCOMPARE(s.scalar("SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()")->toBool(), true);
        else
            QVERIFY2(s.errorText().contains("certificate"), qPrintable(s.errorText()));
    }

    // A listener that declines TLS and asks for the password in clear text receives it under
    // "prefer" (what prefer does not protect against), and never under a mode that requires TLS.
    void impostorNeverGetsThePassword_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("sent");
        QTest::newRow("verify-full") << "verify-full" << false;
        QTest::newRow("verify-ca") << "verify-ca" << false;
        QTest::newRow("require") << "require" << false;
        QTest::newRow("prefer") << "prefer" << true;
        QTest::newRow("empty is prefer") << "" << true;
    }
    void impostorNeverGetsThePassword() {
        QFETCH(QString, mode);
        QFETCH(bool, sent);
        if (!started) QSKIP("a database server only");
        Impostor impostor;
        QVERIFY(impostor.port > 0);
        settle("127.0.0.1", impostor.port, mode, path("ca.crt"));
        {
            Db::Session s;
            QVERIFY(!s.ok());
        }
        const QByteArray got = impostor.passwords();
        QCOMPARE(got.contains(Password.toUtf8()), sent);
        if (!sent) QVERIFY(got.isEmpty());
    }

    // A mode libpq does not know stops the connection, and the start, with the reason.
    void unknownModeIsRefused() {
        settle("localhost", 1, "verify", QString());
        Db::Session s;
        QVERIFY(!s.ok());
        const QString reason =
            "DBSSLMode \"verify\" is not one of disable, allow, prefer, require, verify-ca, verify-full (empty is prefer)";
        QCOMPARE(s.errorText(), reason);
        QString password, message;
        QCOMPARE(FirstRun::PrepareServer(ModSetup::DatabaseTarget(), password, message), FirstRun::Result::Failed);
        QCOMPARE(message, "Cannot connect to the database server localhost port 1: " + reason);
    }
};

QTEST_MAIN(ServerIdentityTest)
#include "ServerIdentity_test.moc"
