#pragma once

#include <QMainWindow>

namespace fw {

// The main window. Closing it never ends the program: it hides while a tray icon can bring it
// back, and is minimised otherwise.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

    void showAndFocus();
    void showInactive();

protected:
    void closeEvent(QCloseEvent* event) override;
};

}  // namespace fw
