#pragma once
// The result message. Lines wider than 380 pixels are broken for the window
// (at spaces; a word wider than that, such as a long DD path, at
// characters), but copying gives the message itself: Ctrl+C, the context
// menu's Copy and the mouse selection (X11) take the selected part of the
// message without the breaks that only the display has.
//
// Thread contract: UI thread only.

#include <QLabel>
#include <QString>
#include <vector>

class QContextMenuEvent;
class QKeyEvent;
class QMenu;
class QMouseEvent;

namespace GUI {

class ResultMessageLabel : public QLabel {
public:
    static constexpr int WRAP_PIXELS = 380;

    ResultMessageLabel();

    // Shows message, broken to WRAP_PIXELS; an empty one clears the label.
    void setMessage(const QString& message);
    // The part of the message that the selection shows; empty without one.
    QString selectedMessage() const;
    // The context menu (Copy, Select All), parented to parent.
    QMenu* makeContextMenu(QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void copySelection() const;

    QString message_;
    QString shown_;
    // For each character shown, its index in message_, or -1 for a line
    // break that only the display has.
    std::vector<qsizetype> source_;
};

}  // namespace GUI
