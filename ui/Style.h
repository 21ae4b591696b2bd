#pragma once
// Look of the windows: colours, character-based widths, padded grid cells,
// and icon loading that reports why it failed. UI thread only.

#include <QMargins>
#include <QString>
#include <optional>
#include <string>

class QLabel;
class QPushButton;
class QWidget;

namespace GUI {

// Window background BACKGROUND_COLOR, label text TEXT_COLOR (inherited by
// the window's children, not by other top-level windows).
void paintWhite(QWidget* window);

// A plain-text label (texts from a sensor are never read as markup).
QLabel* makeLabel(const QString& text);

// Wraps a widget in a cell with outer padding (left, top, right, bottom).
// With an alignment the widget keeps its size at that side; without one it
// stretches across the cell.
QWidget* cell(QWidget* child, QMargins padding, Qt::Alignment alignment);

// Width given in characters of the widget's font, as '0's.
void setWidthInChars(QWidget* widget, int chars);

void stylePrimaryButton(QPushButton* button);
void styleStopButton(QPushButton* button);

// Gives the window the icon in the file at path. A missing file leaves the
// default icon and is no failure; a file that cannot be read is, and the
// reader's reason comes back.
std::optional<std::string> setWindowIconFrom(QWidget* window, const QString& path);

}  // namespace GUI
