#pragma once
// The program's entry: the application object and the start-up that brings up the long-lived data
// modules and the main window in their fixed order.
#include <QApplication>
#include <QPointer>
#include <functional>

class QMessageBox;
class TfrmMain;

// Exceptions that escape an event handler become error reports instead of ending the program.
class TTilloraApplication : public QApplication
{
    Q_OBJECT
public:
    TTilloraApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

class TTilloraStartup
{
public:
    using TMainWindowFactory = std::function<TfrmMain*()>;

    // Creates dmHelper, dmMain, dmShows, dmCards and then the main window, in this order.
    void Start(TMainWindowFactory createMainWindow = {});
    // Ends the run: from here no request completion reaches a callback; then everything is freed in
    // reverse order of creation.
    void Shutdown();
    TfrmMain* MainWindow() const;
    ~TTilloraStartup();

private:
    bool fStarted = false;
};

// The main window of the run; only the start-up writes it. It frees itself when it closes.
extern QPointer<TfrmMain> frmMain;

// The message a second start on a settings folder already in use gets (before any window or style
// book is there); it names the folder.
QMessageBox* NewSettingsFolderRefusal(const QString& text);

int RunTillora(int argc, char** argv);
