// Message boxes and file and print dialogs, behind one small service so that tests can
// answer them. The program uses the Qt one; tests install a recorder.
#pragma once

#include <QString>

#include <functional>

class QPrinter;
class QWidget;

namespace wexley {

class Dialogs {
public:
    enum class Icon { Information, Error };

    virtual ~Dialogs() = default;
    virtual void Message(QWidget* parent, const QString& text, Icon icon = Icon::Information) = 0;
    virtual bool YesNo(QWidget* parent, const QString& text) = 0;
    // Empty when cancelled. `filter` is a Qt name filter list. The save dialog does not ask
    // about an existing file: the caller knows what will really be replaced, and asks.
    virtual QString SaveFile(QWidget* parent, const QString& proposal, const QString& filter,
                             const QString& defaultSuffix) = 0;
    virtual QString OpenFile(QWidget* parent, const QString& proposal, const QString& filter,
                             const QString& defaultSuffix) = 0;
    // The print dialog; false when cancelled.
    virtual bool Print(QWidget* parent, QPrinter& printer) = 0;
    virtual void PageSetup(QWidget* parent, QPrinter& printer) = 0;
    virtual void PrintPreview(QWidget* parent, QPrinter& printer,
                              const std::function<void(QPrinter*)>& paint) = 0;

    // The service in use; Qt's own unless one was installed.
    static Dialogs& Current();
    // Installs `dialogs` (not owned); null restores Qt's.
    static void Install(Dialogs* dialogs);
};

}  // namespace wexley
