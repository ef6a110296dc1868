// The program's modal boxes: the message box every handler shows, and the error box for an error
// that escaped a handler.
#pragma once

#include <QDialog>
#include <QString>
#include <QTextLayout>
#include <functional>

class QLabel;
class QPushButton;

namespace app {

// A message laid out once, left to right and aligned to the left (also when it is Arabic),
// wrapped at word boundaries within a width, and drawn from that same layout: what was measured is
// what is drawn, at every scale and font resolution.
class MessageText : public QWidget {
    Q_OBJECT
  public:
    MessageText(const QString& text, QWidget* parent);

    const QString& text() const { return text_; }
    // Lays the text out again within `width` logical pixels; the size hint follows.
    void setWrapWidth(int width);
    const QTextLayout& layout() const { return layout_; }

    QSize sizeHint() const override { return extent_; }
    QSize minimumSizeHint() const override { return extent_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void lay();

    QString text_;
    QTextLayout layout_;
    int wrapWidth_ = 0;
    QSize extent_;
};

// A modal box: the application title as caption, the text, and one "OK" button that is the default
// and the cancel button. The text wraps at half the screen's width; the box is wide enough for its
// caption within that width, sized to its contents and centred on the screen. Its frame has a
// close box only; a window manager that minimises it anyway gets it restored at once.
class MessageDialog : public QDialog {
    Q_OBJECT
  public:
    enum class Icon { None, Error };

    explicit MessageDialog(const QString& text, Icon icon = Icon::None, QWidget* parent = nullptr);

    QString text() const;
    MessageText* textWidget() const { return text_; }
    QLabel* iconLabel() const { return icon_; }  // null when the box has no icon
    QPushButton* okButton() const { return ok_; }

    // The widest the text grows before it wraps: half the width of the screen the box is on.
    int wrapWidth() const;
    // The width a window manager's title bar needs for the caption, its icon and its close box.
    int captionWidth() const;

  protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void fitToScreen();

    MessageText* text_;
    QLabel* icon_ = nullptr;
    QPushButton* ok_;
};

// Shows `text` in a message box and returns when the user has dismissed it.
void showMessageBox(const QString& text);

// Shows `text` in an error box (error icon) and returns when the user has dismissed it.
void showErrorBox(const QString& text);

// Runs `handler`; an error escaping it is shown in the error box and the program carries on.
void runGuarded(const std::function<void()>& handler);

}  // namespace app
