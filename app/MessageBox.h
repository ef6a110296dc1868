// The program's modal boxes: the message box every handler shows, and the error box for an error
// that escaped a handler.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>

class QLabel;
class QPushButton;

// A modal box: the application title as caption, the text left-aligned and laid out left to right
// (also when it is Arabic), wrapped at word boundaries at half the screen's width, and one "OK"
// button that is the default and the cancel button. Sized to its contents, centred on the screen.
class TMessageBox : public QDialog {
    Q_OBJECT
  public:
    enum class Icon { None, Error };

    explicit TMessageBox(const QString& text, Icon icon = Icon::None, QWidget* parent = nullptr);

    QString text() const;
    QWidget* textWidget() const { return text_; }
    QLabel* iconLabel() const { return icon_; }  // null when the box has no icon
    QPushButton* okButton() const { return ok_; }

    // The widest the text grows before it wraps: half the width of the screen the box is on.
    int wrapWidth() const;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QWidget* text_;
    QLabel* icon_ = nullptr;
    QPushButton* ok_;
};

// Shows `text` in a message box and returns when the user has dismissed it.
void showMessageBox(const QString& text);

// Shows `text` in an error box (error icon) and returns when the user has dismissed it.
void showErrorBox(const QString& text);

// Runs `handler`; an error escaping it is shown in the error box and the program carries on.
void runGuarded(const std::function<void()>& handler);
