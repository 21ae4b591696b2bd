/*
 * Small helpers that set a window's colours, wrap widgets in padded layout cells, size widgets by
 * character width, give buttons a stylesheet and load a window icon while reporting read errors.
 * Each one adjusts or builds a widget on its own and keeps no state.
 */
#include "ui/Style.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QPalette>
#include <QPushButton>

#include "ui/GUI.h"

namespace GUI {

void paintWhite(QWidget* window) {
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, QColor(QString::fromLatin1(BACKGROUND_COLOR)));
    palette.setColor(QPalette::WindowText, QColor(QString::fromLatin1(TEXT_COLOR)));
    window->setPalette(palette);
    // Without auto-fill the Window colour set in the palette is not painted behind the widget.
    window->setAutoFillBackground(true);
}

QLabel* makeLabel(const QString& text) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

QWidget* cell(QWidget* child, QMargins padding, Qt::Alignment alignment) {
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(padding);
    layout->setSpacing(0);
    // A zero alignment adds the widget plainly, so it stretches across the cell.
    if (alignment) {
        layout->addWidget(child, 0, alignment);
    } else {
        layout->addWidget(child);
    }
    return box;
}

void setWidthInChars(QWidget* widget, int chars) {
    // With a '0' 7 pixels wide and chars 10, the minimum width is 7 * 10 + 4 = 74 pixels.
    const int zero = QFontMetrics(widget->font()).horizontalAdvance(QLatin1Char('0'));
    widget->setMinimumWidth(zero * chars + 4);
}

namespace {
QString buttonSheet(const char* normal, const char* active) {
    // %1 fills both the background and the border, so the border matches the button; hover and
    // pressed use %2.
    return QStringLiteral(
               "QPushButton { background-color: %1; color: white; border: 1px solid %1;"
               " padding: 3px 6px; }"
               "QPushButton:hover, QPushButton:pressed { background-color: %2; color: white; }")
        .arg(QString::fromLatin1(normal), QString::fromLatin1(active));
}
}  // namespace

void stylePrimaryButton(QPushButton* button) {
    // The same colour for both arguments keeps the button's look unchanged on hover and press.
    button->setStyleSheet(buttonSheet(PRIMARY_COLOR, PRIMARY_COLOR));
}

void styleStopButton(QPushButton* button) { button->setStyleSheet(buttonSheet("#888888", "#777777")); }

std::optional<std::string> setWindowIconFrom(QWidget* window, const QString& path) {
    if (!QFileInfo::exists(path)) return std::nullopt;
    QImageReader reader(path);
    // The image is decoded once only to test it; a file that exists but cannot be decoded returns
    // the reader's message and leaves the icon unchanged.
    if (reader.read().isNull()) return reader.errorString().toStdString();
    window->setWindowIcon(QIcon(path));
    return std::nullopt;
}

}  // namespace GUI
