#pragma once

class QLabel;
class QString;

namespace pelmar {

// Gives a label whose text changes (an error, a status panel, a page count)
// an accessible name that says what it is, while screen readers still read
// its text: as its value and through the text interface.  A plain
// accessible name on a label would replace the text altogether.
void nameLabel(QLabel* label, const QString& name);

} // namespace pelmar
