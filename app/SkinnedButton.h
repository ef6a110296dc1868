// The skinned push button of the main window: a rounded face with a soft gradient that lightens
// under the mouse and darkens while pressed; the caption is always laid out left to right. Enter
// and the keypad's Enter press it when it has the focus, as Space does.
#pragma once

#include <QPushButton>

namespace app {

class SkinnedButton : public QPushButton {
    Q_OBJECT
  public:
    explicit SkinnedButton(const QString& caption, QWidget* parent = nullptr);

    // The flags the caption is drawn with.
    static constexpr int captionFlags =
        Qt::AlignCenter | Qt::TextSingleLine | Qt::TextForceLeftToRight;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    bool hovered_ = false;
};

}  // namespace app
