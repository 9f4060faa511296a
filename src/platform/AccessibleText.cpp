/*
 * nameLabel marks a label with a dynamic property and gives it an accessible name. Its first call
 * installs an accessibility factory, once. The factory answers only for QLabels that carry the
 * property, giving them NamedLabelAccessible. That class reports the accessible name as Name and
 * the label's plain text as Value and through a read-only text interface. Other objects get
 * nullptr, so Qt's usual accessibles apply to them.
 */
#include "platform/AccessibleText.h"

#include <QAccessibleWidget>
#include <QLabel>
#include <QTextDocument>

namespace pelmar {
namespace {

const char kNamedLabel[] = "pelmarNamedLabel";

// The label's text as a reader sees it: rich text reduced to plain text.
QString plainText(const QLabel* label) {
    if (label->textFormat() == Qt::PlainText)
        return label->text();
    // Rich text, whether declared or detected, is parsed as HTML so tags drop out, e.g. "<b>3</b>
    // pages" reads as "3 pages".
    if (label->textFormat() == Qt::RichText || Qt::mightBeRichText(label->text())) {
        QTextDocument doc;
        doc.setHtml(label->text());
        return doc.toPlainText();
    }
    return label->text();
}

class NamedLabelAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit NamedLabelAccessible(QLabel* label)
        : QAccessibleWidget(label, QAccessible::StaticText) {}

    QLabel* label() const { return static_cast<QLabel*>(widget()); }

    QString text(QAccessible::Text t) const override {
        switch (t) {
        case QAccessible::Name:
            return label()->accessibleName();
        case QAccessible::Value:
            return plainText(label());
        default:
            return QAccessibleWidget::text(t);
        }
    }

    // Exposes the text interface so readers can query the label's text by character ranges.
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    // Read-only text: no selection, no caret.
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    // Offsets count characters of the plain text, not of the label's markup.
    QString text(int start, int end) const override {
        return plainText(label()).mid(start, end - start);
    }
    int characterCount() const override { return int(plainText(label()).size()); }
    QRect characterRect(int) const override { return {}; }
    // -1 means no character lies under the point.
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    // No attribute runs: an empty range at the asked offset.
    QString attributes(int offset, int* start, int* end) const override {
        *start = *end = offset;
        return {};
    }
};

QAccessibleInterface* namedLabelFactory(const QString&, QObject* object) {
    auto* label = qobject_cast<QLabel*>(object);
    if (label && label->property(kNamedLabel).toBool())
        return new NamedLabelAccessible(label);
    // Returning nullptr leaves the object to other factories and Qt's default.
    return nullptr;
}

} // namespace

void nameLabel(QLabel* label, const QString& name) {
    // The static's initializer runs only once, so the factory is installed once however many
    // labels are named.
    static const bool installed = [] {
        QAccessible::installFactory(namedLabelFactory);
        return true;
    }();
    Q_UNUSED(installed);
    label->setProperty(kNamedLabel, true);
    label->setAccessibleName(name);
}

} // namespace pelmar
