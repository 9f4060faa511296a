#include "platform/ScratchFile.h"

#include "platform/Error.h"

#include <QDir>
#include <QTemporaryFile>

namespace pelmar {

void openScratchFile(QTemporaryFile& file, const QString& name, const QString& whose) {
    file.setFileTemplate(QDir::tempPath() + QStringLiteral("/pelmar-%1-XXXXXX").arg(name));
    if (!file.open())
        throw Error(QStringLiteral("%1 need a temporary file, which could not be made in %2: %3")
                        .arg(whose, QDir::tempPath(), file.errorString()));
}

} // namespace pelmar
