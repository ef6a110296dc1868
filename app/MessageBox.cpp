#include "app/MessageBox.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <exception>

#include "app/Texts.h"

namespace {

// Qt takes a paragraph's direction from its first strong letter, which would right-align an
// Arabic text; this control always lays its text out left to right and aligned to the left.
class LeftToRightText : public QWidget {
  public:
    LeftToRightText(const QString& text, const TMessageBox& box, QWidget* parent)
        : QWidget(parent), text_(text), box_(box) {
        setFont(QApplication::font("QMessageBox"));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }

    const QString& text() const { return text_; }

    QSize sizeHint() const override {
        const QRect bounds =
            fontMetrics().boundingRect(QRect(0, 0, box_.wrapWidth(), 0), flags, text_);
        return bounds.size().expandedTo(QSize(1, fontMetrics().height()));
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(rect(), flags, text_);
    }

  private:
    static constexpr int flags = Qt::AlignLeft | Qt::AlignTop | Qt::AlignAbsolute |
                                 Qt::TextWordWrap | Qt::TextForceLeftToRight;
    QString text_;
    const TMessageBox& box_;
};

}  // namespace

TMessageBox::TMessageBox(const QString& text, Icon icon, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8(texts::applicationTitle));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowModality(Qt::ApplicationModal);
    setLayoutDirection(Qt::LeftToRight);

    auto* row = new QHBoxLayout;
    if (icon == Icon::Error) {
        icon_ = new QLabel(this);
        const int extent = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        icon_->setPixmap(style()
                             ->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this)
                             .pixmap(extent, extent));
        icon_->setAlignment(Qt::AlignTop);
        row->addWidget(icon_, 0, Qt::AlignTop);
    }
    text_ = new LeftToRightText(text, *this, this);
    row->addWidget(text_, 1);

    auto* buttons = new QDialogButtonBox(this);
    ok_ = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok_->setDefault(true);
    ok_->setAutoDefault(true);
    buttons->setCenterButtons(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* column = new QVBoxLayout(this);
    column->addLayout(row);
    column->addWidget(buttons);
    column->setSizeConstraint(QLayout::SetFixedSize);
}

QString TMessageBox::text() const {
    return static_cast<LeftToRightText*>(text_)->text();
}

int TMessageBox::wrapWidth() const {
    const QScreen* shown = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    return shown != nullptr ? shown->geometry().width() / 2 : 400;
}

void TMessageBox::showEvent(QShowEvent* event) {
    adjustSize();
    if (const QScreen* shown = screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(shown->availableGeometry().center());
        move(frame.topLeft());
    }
    QDialog::showEvent(event);
}

void showMessageBox(const QString& text) {
    TMessageBox box(text);
    box.exec();
}

void showErrorBox(const QString& text) {
    TMessageBox box(text, TMessageBox::Icon::Error);
    box.exec();
}

void runGuarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        showErrorBox(QString::fromUtf8(error.what()));
    } catch (...) {
        showErrorBox(QStringLiteral("An unexpected error occurred."));
    }
}
