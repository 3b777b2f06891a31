#pragma once
// The real program on a program folder, acted on through its test hook (QV_TEST_CARE): commands
// on its standard input, its answers and what it shows read line by line from its output.
#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

class HookedProgram {
public:
    // extra: variables added to the program's environment (a picture helper, a repair's pause).
    explicit HookedProgram(const QString& home, const QProcessEnvironment& extra = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("QV_TEST_CARE", "1");
        for (const QString& key : extra.keys()) env.insert(key, extra.value(key));
        env.remove("QUORVANE_ADMIN_PASSWORD");
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QV_PROGRAM, {"--home", home});
    }
    ~HookedProgram() {
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(60000);
        }
    }
    HookedProgram(const HookedProgram&) = delete;
    HookedProgram& operator=(const HookedProgram&) = delete;
    bool running() const { return p.state() == QProcess::Running; }
    void send(const QByteArray& line) {
        p.write(line + "\n");
        p.waitForBytesWritten(10000);
    }
    // The next line starting with prefix, the lines before it kept; "" when the program ended or a
    // generous deadline (a hang only) passed first.
    QString waitFor(const QString& prefix, int ms = 120000) {
        QDeadlineTimer deadline(ms);
        for (;;) {
            while (p.canReadLine()) {
                const QString line = QString::fromUtf8(p.readLine()).trimmed();
                all << line;
                if (line.startsWith(prefix)) return line;
            }
            if (deadline.hasExpired() || p.state() == QProcess::NotRunning) return {};
            p.waitForReadyRead(100);
        }
    }
    bool saw(const QString& prefix) const {
        for (const QString& l : all)
            if (l.startsWith(prefix)) return true;
        return false;
    }
    QString output() const { return all.join('\n'); }
    QProcess p;
    QStringList all;
};
