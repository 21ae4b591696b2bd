/*
 * Shows a message wrapped to WRAP_PIXELS while keeping copies equal to the unwrapped message.
 * setMessage splits the message at its newlines and breaks each line into pieces with wrapLine. It
 * builds the shown text from those pieces and records in source_, for every shown character, its
 * index in message_, or -1 for a break that only the display has. selectedMessage maps the label's
 * selection back through source_ to one span of message_. Ctrl+C, the context menu's Copy and the
 * mouse selection all copy through it.
 */
#include "ui/ResultMessageLabel.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMouseEvent>
#include <algorithm>

namespace GUI {

namespace {

// A half-open range of character indexes into one line of the message.
struct Piece {
    qsizetype begin;
    qsizetype end;  // one past the last character
};

// Breaks line at spaces (a word wider than the limit at characters) so that
// no piece is wider than maxWidth. Consecutive pieces touch (a break inside
// a word) or have the one space between them that the break replaces.
std::vector<Piece> wrapLine(const QString& line, const QFontMetrics& fm, int maxWidth) {
    // Measures a piece's substring with the label's font metrics.
    const auto width = [&](Piece p) { return fm.horizontalAdvance(line.mid(p.begin, p.end - p.begin)); };
    // A line that fits stays one piece; an empty line gives the single piece {0, 0}.
    if (fm.horizontalAdvance(line) <= maxWidth) return {{0, line.size()}};
    std::vector<Piece> out;
    Piece current{0, 0};
    bool started = false;
    qsizetype wordBegin = 0;
    // The comparison is <= so the last word, which ends at line.size(), is still taken after the
    // final space. A line ending in a space therefore yields one empty word at its end.
    while (wordBegin <= line.size()) {
        qsizetype wordEnd = line.indexOf(QLatin1Char(' '), wordBegin);
        if (wordEnd < 0) wordEnd = line.size();
        const Piece word{wordBegin, wordEnd};
        wordBegin = wordEnd + 1;
        // The candidate reaches from the open piece's start to the word's end, so the space
        // between them counts toward the measured width.
        const Piece candidate = started ? Piece{current.begin, word.end} : word;
        if (width(candidate) <= maxWidth) {
            current = candidate;
            started = true;
            continue;
        }
        // The word does not fit beside the open piece: that piece is closed, and the word starts a
        // new one. The loop below splits the word at characters if it is too wide on its own.
        if (started) out.push_back(current);
        current = word;
        started = true;
        // Each round emits the longest prefix that fits, but at least one character, even one
        // wider than maxWidth, so the loop always advances. Example: 10 characters of 50 px with
        // maxWidth 120 give pieces of 2, 2, 2 and 2 characters. The last 2 (100 px) stay open for
        // the next word.
        while (current.end - current.begin > 1 && width(current) > maxWidth) {
            qsizetype fit = 1;
            while (current.begin + fit < current.end &&
                   width({current.begin, current.begin + fit + 1}) <= maxWidth)
                ++fit;
            out.push_back({current.begin, current.begin + fit});
            current.begin += fit;
        }
    }
    // Flushes the piece still open after the last word.
    if (started) out.push_back(current);
    return out;
}

}  // namespace

ResultMessageLabel::ResultMessageLabel() {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
}

// Rebuilds shown_ and source_ from scratch, so the two always describe the same message_.
void ResultMessageLabel::setMessage(const QString& message) {
    const QFontMetrics fm(font());
    message_ = message;
    shown_.clear();
    source_.clear();
    qsizetype lineBegin = 0;
    // The comparison is <= so an empty message or a trailing newline still yields a final empty
    // line. The newline shown between two lines maps to the message's own '\n' at lineBegin - 1.
    while (lineBegin <= message.size()) {
        qsizetype lineEnd = message.indexOf(QLatin1Char('\n'), lineBegin);
        if (lineEnd < 0) lineEnd = message.size();
        if (lineBegin > 0) {
            shown_ += QLatin1Char('\n');
            source_.push_back(lineBegin - 1);
        }
        const QString line = message.mid(lineBegin, lineEnd - lineBegin);
        const std::vector<Piece> pieces = wrapLine(line, fm, WRAP_PIXELS);
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            if (i > 0) {
                shown_ += QLatin1Char('\n');
                // A break that replaced a space maps to that space, at the previous piece's end. A
                // break inside a word maps to -1, so copying drops it. Example: "ab cd" broken
                // into {0,2} and {3,5}; since 3 > 2, the break maps to index 2, the space.
                const bool replacesSpace = pieces[i].begin > pieces[i - 1].end;
                source_.push_back(replacesSpace ? lineBegin + pieces[i - 1].end : -1);
            }
            for (qsizetype k = pieces[i].begin; k < pieces[i].end; ++k) {
                shown_ += line[k];
                source_.push_back(lineBegin + k);
            }
        }
        lineBegin = lineEnd + 1;
    }
    // shown_ is kept so that selectedMessage can tell whether the label still shows what
    // setMessage built.
    setText(shown_);
}

QString ResultMessageLabel::selectedMessage() const {
    if (!hasSelectedText()) return {};
    // Set by other means than setMessage: the text is its own message.
    if (text() != shown_) return selectedText();
    // selectionStart counts in shown text. The end is clipped to source_, so a selection can never
    // index past the map.
    const qsizetype begin = selectionStart();
    const qsizetype end =
        std::min<qsizetype>(begin + selectedText().size(), static_cast<qsizetype>(source_.size()));
    qsizetype first = -1;
    qsizetype last = -1;
    // Records the message indexes of the first and last mapped characters in the selection;
    // display-only breaks are skipped. The copy is the whole message span between them. A
    // display-only break is dropped, while a break that replaced a space brings that space back.
    for (qsizetype i = begin; i < end; ++i) {
        const qsizetype at = source_[static_cast<std::size_t>(i)];
        if (at < 0) continue;
        if (first < 0) first = at;
        last = at;
    }
    // A selection made only of display-only breaks copies nothing.
    return first < 0 ? QString() : message_.mid(first, last - first + 1);
}

// Copy is enabled only while text is selected; Select All selects the whole shown text. Both
// actions are owned by the menu, so they go with it.
QMenu* ResultMessageLabel::makeContextMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    QAction* copy = menu->addAction(QStringLiteral("&Copy"), this, [this] { copySelection(); });
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(hasSelectedText());
    QAction* all = menu->addAction(QStringLiteral("Select All"), this,
                                   [this] { setSelection(0, static_cast<int>(text().size())); });
    all->setShortcut(QKeySequence::SelectAll);
    all->setEnabled(!text().isEmpty());
    return menu;
}

// Ctrl+C is handled here so the copy goes through selectedMessage rather than through QLabel,
// which would copy the wrapped text. Without a selection, the key goes on to QLabel.
void ResultMessageLabel::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy) && hasSelectedText()) {
        copySelection();
        event->accept();
        return;
    }
    QLabel::keyPressEvent(event);
}

// The menu deletes itself once closed; popup returns at once instead of blocking.
void ResultMessageLabel::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = makeContextMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

// Once QLabel has finished the mouse selection, the platform's selection clipboard, where one
// exists, is given the unwrapped part of the message.
void ResultMessageLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard->supportsSelection() && hasSelectedText())
        clipboard->setText(selectedMessage(), QClipboard::Selection);
}

// An empty mapped selection leaves the clipboard as it was.
void ResultMessageLabel::copySelection() const {
    const QString selected = selectedMessage();
    if (!selected.isEmpty()) QGuiApplication::clipboard()->setText(selected);
}

}  // namespace GUI
