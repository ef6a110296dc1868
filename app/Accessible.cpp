#include "app/Accessible.h"

#include <QAccessibleWidget>
#include <QProgressBar>

#include "app/MainWindow.h"
#include "app/MessageBox.h"

namespace app {

namespace {

// Qt would describe the box as a dialog holding an "OK" button: the message would not be read.
class MessageBoxInterface : public QAccessibleWidget {
  public:
    explicit MessageBoxInterface(MessageDialog* box)
        : QAccessibleWidget(box, QAccessible::AlertMessage) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Description || kind == QAccessible::Value)
            return static_cast<const MessageDialog*>(widget())->text();
        return QAccessibleWidget::text(kind);
    }
};

class MessageTextInterface : public QAccessibleWidget {
  public:
    explicit MessageTextInterface(MessageText* text)
        : QAccessibleWidget(text, QAccessible::StaticText) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) return static_cast<const MessageText*>(widget())->text();
        return QAccessibleWidget::text(kind);
    }
};

// Qt's own would take a value interface, for which a screen reader offers Increase and
// Decrease: the bar is read, never set.
class ProgressInterface : public QAccessibleWidget {
  public:
    explicit ProgressInterface(QProgressBar* bar)
        : QAccessibleWidget(bar, QAccessible::ProgressBar) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ActionInterface) return nullptr;
        return QAccessibleWidget::interface_cast(type);
    }
    QStringList actionNames() const override { return {}; }

    QString text(QAccessible::Text kind) const override {
        if (kind != QAccessible::Value) return QAccessibleWidget::text(kind);
        const auto* bar = static_cast<const QProgressBar*>(widget());
        if (bar->maximum() <= bar->minimum()) return {};
        return QStringLiteral("%1 / %2").arg(bar->value()).arg(bar->maximum());
    }
};

QAccessibleInterface* interfaceFor(const QString& className, QObject* object) {
    if (object == nullptr || !object->isWidgetType()) return nullptr;
    if (className == QLatin1String(MessageDialog::staticMetaObject.className()))
        return new MessageBoxInterface(static_cast<MessageDialog*>(object));
    if (className == QLatin1String(MessageText::staticMetaObject.className()))
        return new MessageTextInterface(static_cast<MessageText*>(object));
    if (className == QLatin1String("QProgressBar"))
        return new ProgressInterface(static_cast<QProgressBar*>(object));
    // A plain widget that is a window would be announced as a filler.
    if (className == QLatin1String(MainWindow::staticMetaObject.className()))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    return nullptr;
}

}  // namespace

void installAccessibleInterfaces() {
    QAccessible::installFactory(interfaceFor);
}

}  // namespace app
