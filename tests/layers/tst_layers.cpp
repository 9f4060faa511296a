// Every #include in src/ points down or sideways: a file may include its own
// layer and the layers below it, never one above.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

namespace {

// The layers from the bottom up, as src/CMakeLists.txt links them: each
// names its folders (a folder's subfolders belong to it unless they are a
// layer's own) and the layers it may include besides itself.
struct Layer {
    const char* name;
    QStringList folders;
    QStringList below;
};

const QList<Layer> kLayers = {
    {"base", {"platform"}, {}}, // session data, units, errors, files
    {"sql", {"platform/sql"}, {"base"}},
    {"engine", {"engine"}, {"sql", "base"}},
    {"backends", {"platform/user", "platform/lookup"}, {"sql", "base"}},
    {"reporting", {"reporting"}, {"engine", "backends", "sql", "base"}},
    {"lookup", {"lookup"}, {"reporting", "engine", "backends", "sql", "base"}},
    {"dialogs", {"dialogs"}, {"lookup", "reporting", "engine", "backends", "sql", "base"}},
    {"shell", {"shell"}, {"dialogs", "lookup", "reporting", "engine", "backends", "sql", "base"}},
    {"startup",
     {"startup", "cli"},
     {"shell", "dialogs", "lookup", "reporting", "engine", "backends", "sql", "base"}},
};

// The layer of a path below src/ ("dialogs/daily/FrmEndOfDay.h"), or nullptr:
// the layer of its longest folder.
const Layer* layerOf(const QString& path) {
    const Layer* found = nullptr;
    qsizetype longest = -1;
    for (const Layer& layer : kLayers)
        for (const QString& folder : layer.folders)
            if (path.startsWith(folder + QLatin1Char('/')) && folder.size() > longest) {
                found = &layer;
                longest = folder.size();
            }
    return found;
}

bool mayInclude(const Layer& from, const Layer& to) {
    return &from == &to || from.below.contains(QLatin1String(to.name));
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
        QVERIFY2(layerOf(folder + QStringLiteral("/x.h")),
                 qPrintable(folder + QStringLiteral(" has no layer")));
    // Each folder of platform/ is a layer of its own, or belongs to base by mistake.
    const QStringList platform = QDir(sourceRoot() + QStringLiteral("/platform"))
                                     .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& folder : platform) {
        const Layer* layer = layerOf(QStringLiteral("platform/") + folder + QStringLiteral("/x.h"));
        QVERIFY2(
            layer && QLatin1String(layer->name) != QLatin1String("base"),
            qPrintable(QStringLiteral("platform/") + folder + QStringLiteral(" has no layer")));
    }
}

void LayersTest::noIncludeRunsUpward() {
    const QList<Include> includes = projectIncludes(sourceRoot());
    QVERIFY(includes.size() > 100);
    QStringList upward;
    for (const Include& include : includes) {
        const Layer* to = layerOf(include.to);
        if (!to)
            continue; // not a path below src/
        const Layer* from = layerOf(include.from);
        if (!from || !mayInclude(*from, *to))
            upward << include.from + QStringLiteral(" -> ") + include.to;
    }
    QVERIFY2(upward.isEmpty(),
             qPrintable(QStringLiteral("upward includes:\n") + upward.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(LayersTest)
#include "tst_layers.moc"
