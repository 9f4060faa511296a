#pragma once

#include <QString>
#include <exception>

namespace pelmar {

// Every failure the program reports carries a description written for the
// user: what failed and what to do about it.
class Error : public std::exception {
public:
    explicit Error(QString description, QString detail = {})
        : description_(std::move(description))
        , detail_(std::move(detail))
        , utf8_(description_.toUtf8()) {}

    const QString& description() const { return description_; }
    // The technical text behind it (a server's diagnostics), for the logs.
    const QString& detail() const { return detail_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString description_;
    QString detail_;
    QByteArray utf8_;
};

// What the user is told of a failure: an Error's description, or the text of
// any other exception.
inline QString failureText(const std::exception& failure) {
    if (const auto* error = dynamic_cast<const Error*>(&failure))
        return error->description();
    return QString::fromUtf8(failure.what());
}

} // namespace pelmar
