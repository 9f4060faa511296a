// Every #include in src/ points down or sideways: a file may include its own
// layer and the layers below it, never one above.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

namespace {

// The layers from the bottom up; the folders of one layer may include each other.
const QList<QStringList> kLayers = {
    {QStringLiteral("platform")}, // statement layer, engine, session data, units
    {QStringLiteral("reporting")},
    {QStringLiteral("lookup")},
    {QStringLiteral("dialogs")},
    {QStringLiteral("shell")},
    {QStringLiteral("startup"), QStringLiteral("cli")},
};

// The layer of a path below src/ ("dialogs/daily/FrmEndOfDay.h"), or -1.
int layerOf(const QString& path) {
    const QString folder = path.section(QLatin1Char('/'), 0, 0);
    for (int i = 0; i < kLayers.size(); ++i)
        if (kLayers[i].contains(folder))
            return i;
    return -1;
}

struct Include {
    QString from; // below src/
    QString to;   // as written
};

QList<Include> projectIncludes(const QString& sourceRoot) {
    static const QRegularExpression line(QStringLiteral("^\\s*#\\s*include\\s*\"([^\"]+)\""),
                                         QRegularExpression::MultilineOption);
    QList<Include> found;
    QDirIterator it(sourceRoot, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(f.readAll());
        const QString from = QDir(sourceRoot).relativeFilePath(file);
        for (auto m = line.globalMatch(text); m.hasNext();)
            found.append({from, m.next().captured(1)});
    }
    return found;
}

} // namespace

class LayersTest : public QObject {
    Q_OBJECT

private slots:
    void everyFolderHasALayer();
    void noIncludeRunsUpward();
};

static QString sourceRoot() {
    return qEnvironmentVariable("PELMAR_SOURCE_DIR") + QStringLiteral("/src");
}

// A new folder must be placed in the table before its includes can be judged.
void LayersTest::everyFolderHasALayer() {
    const QStringList folders = QDir(sourceRoot()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QVERIFY2(!folders.isEmpty(), qPrintable(sourceRoot() + QStringLiteral(" holds no folders")));
    for (const QString& folder : folders)
        QVERIFY2(layerOf(folder) >= 0, qPrintable(folder + QStringLiteral(" has no layer")));
}

void LayersTest::noIncludeRunsUpward() {
    const QList<Include> includes = projectIncludes(sourceRoot());
    QVERIFY(includes.size() > 100);
    QStringList upward;
    for (const Include& include : includes) {
        const int to = layerOf(include.to);
        if (to < 0)
            continue; // not a path below src/
        if (to > layerOf(include.from))
            upward << include.from + QStringLiteral(" -> ") + include.to;
    }
    QVERIFY2(upward.isEmpty(),
             qPrintable(QStringLiteral("upward includes:\n") + upward.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(LayersTest)
#include "tst_layers.moc"
