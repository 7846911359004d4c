// The application object's duties in the window: its title, its name and icon on the desktop, the
// general error report, and the guard that keeps every exception inside the command that raised it.
#pragma once

#include <QString>

#include <exception>

void SetApplicationTitle(const QString& Title);
const QString& ApplicationTitle();

// The name of the installed desktop entry (purgell.desktop) and the window icon: the theme's
// "purgell" icon, else the same icon built into the program. Task bars and docks match the window
// to its entry by that name and show the icon. Call once the QApplication exists.
void SetDesktopIdentity();

// The text the general error report shows for Message: a full stop is added when it lacks one.
QString ErrorReportText(const QString& Message);

// The general error report for Error: a message box with the stop icon, one OK button and the
// application title as caption. The silent abort (EAbort) shows nothing. Never throws.
void ShowException(std::exception_ptr Error) noexcept;

// Runs Handler; an exception that escapes it ends there and goes to ShowException, so that none
// crosses Qt's event loop. Every event handler of the window runs inside this guard.
template <typename THandler>
void Guarded(THandler&& Handler) noexcept {
    try {
        Handler();
    } catch (...) {
        ShowException(std::current_exception());
    }
}
