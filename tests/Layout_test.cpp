// The code's rooms keep their include order, and the confined picture helper is built from
// decoder/ and picturewire/ alone: an include that reaches up a room, or program code (the
// thumbnail cache's writer, a widget) pulled into the helper, fails here, where a build would
// still succeed.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <algorithm>

namespace {

const QString Source = QStringLiteral(QV_SOURCE_DIR);

// Every quoted include of the sources under folder, as "file: include".
QStringList includesUnder(const QString& folder) {
    static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s+\"([^\"]+)\""),
                                            QRegularExpression::MultilineOption);
    QStringList found;
    QDirIterator it(Source + QLatin1Char('/') + folder, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return {path + QStringLiteral(": unreadable")};
        const QString text = QString::fromUtf8(f.readAll());
        for (auto m = include.globalMatch(text); m.hasNext();)
            found << path.mid(Source.size() + 1) + QStringLiteral(": ") + m.next().captured(1);
    }
    return found;
}

}  // namespace

class LayoutTest : public QObject {
    Q_OBJECT
private slots:
    // Each room with the folders its includes may name: its own and those below it.
    void includesGoDownward_data() {
        QTest::addColumn<QString>("room");
        QTest::addColumn<QStringList>("allowed");
        const QStringList wire{"picturewire/"};
        const QStringList system = wire + QStringList{"platform/system/"};
        const QStringList db = system + QStringList{"platform/db/"};
        const QStringList picture = db + QStringList{"platform/picture/"};
        const QStringList widgets = picture + QStringList{"platform/widgets/"};
        QTest::newRow("picturewire") << "picturewire" << wire;
        QTest::newRow("decoder") << "decoder" << (wire + QStringList{"decoder/"});
        QTest::newRow("system") << "platform/system" << system;
        QTest::newRow("db") << "platform/db" << db;
        QTest::newRow("picture") << "platform/picture" << picture;
        QTest::newRow("widgets") << "platform/widgets" << widgets;
        QTest::newRow("report") << "platform/report" << (widgets + QStringList{"platform/report/"});
        // The page view saves animations with the program's own GIF writer.
        QTest::newRow("scan") << "platform/scan" << (widgets + QStringList{"platform/scan/", "assets/GifWriter.h"});
    }
    void includesGoDownward() {
        QFETCH(QString, room);
        QFETCH(QStringList, allowed);
        const QStringList includes = includesUnder(room);
        QVERIFY2(!includes.isEmpty(), qPrintable(room + " has no includes: is the folder there?"));
        QStringList upward;
        for (const QString& line : includes) {
            const QString target = line.section(QStringLiteral(": "), 1);
            if (std::none_of(allowed.begin(), allowed.end(), [&](const QString& a) { return target.startsWith(a); }))
                upward << line;
        }
        QVERIFY2(upward.isEmpty(), qPrintable(upward.join(QLatin1Char('\n'))));
    }

    // platform/ is rooms only: a file dropped beside them belongs to none.
    void platformHoldsRoomsOnly() {
        const QStringList loose = QDir(Source + QStringLiteral("/platform")).entryList(QDir::Files);
        QVERIFY2(loose.isEmpty() || loose == QStringList{"README.md"}, qPrintable(loose.join(QLatin1Char(' '))));
    }

    // The built helper holds none of the program's writers or widgets, whatever its sources say.
    void helperCarriesNoProgramCode() {
        QProcess nm;
        nm.start(QStringLiteral("nm"), {QStringLiteral("-C"), QStringLiteral(QV_PICTURE_HELPER_BUILT)});
        QVERIFY2(nm.waitForFinished(120000), "nm did not end");
        QCOMPARE(nm.exitStatus(), QProcess::NormalExit);
        QCOMPARE(nm.exitCode(), 0);
        const QByteArray symbols = nm.readAllStandardOutput();
        QVERIFY(symbols.contains("Thumbnails::CacheName"));   // the symbols are there to read
        for (const char* absent : {"QTemporaryFile", "QWidget", "Thumbnails::WriteCached"})
            QVERIFY2(!symbols.contains(absent), absent);
    }
};

QTEST_GUILESS_MAIN(LayoutTest)
#include "Layout_test.moc"
