#pragma once
// A screen of the fixed layout owns some of the form's widgets: it shows them
// when it is entered, hides them when it is left, and builds the texts they
// show. MainWindow holds the screens and has one of them entered at a time;
// the widgets of the form and their geometry stay as the form has them.

#include <QString>

#include <initializer_list>

class QImage;
class QRect;
class QWidget;
class Ui_MainWindow;

class Screen {
public:
    explicit Screen(Ui_MainWindow& ui) : ui(ui) {}
    virtual ~Screen() = default;
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    virtual void enter() = 0;
    virtual void leave() = 0;
    // A recorded or played frame in the picture area: `section` of it scaled
    // to the area. The frame is shown as it is, not copied (PictureLabel).
    void showFrame(const QImage& frame, const QRect& section);
    // The box that tells of a file just saved, with its name and a thumbnail;
    // it goes with the screen.
    void showSaved(const QString& fileName, const QImage& picture);
    void hideSaved();

protected:
    // The top bar's lamp, zoom, Wi-Fi and battery indicators: a saved picture
    // carries a top bar of its own.
    void setTopBarStatusShown(bool shown);
    static void setShown(std::initializer_list<QWidget*> widgets, bool shown);
    Ui_MainWindow& ui;
};

// The path line: "..." and the last `tail` characters of `path` below the
// picture root.
QString pathLineText(const QString& path, int tail);
