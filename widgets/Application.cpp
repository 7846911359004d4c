/*
 * Keeps the application title in a function-local static, sets the desktop entry name and window
 * icon, and turns an escaped exception into the general error report. ShowException rethrows the
 * exception_ptr to learn its kind: EAbort shows nothing, a std::exception shows its what() text
 * and anything else a fixed text, with a full stop added by ErrorReportText. The box goes through
 * Dialogs(), so whatever service is in place answers it.
 */
#include "Application.h"

#include "Dialogs.h"
#include "Exceptions.h"

#include <QApplication>
#include <QIcon>

namespace {

// A function-local static is built on first use, so the title exists even when it is read before
// SetApplicationTitle runs.
QString& Title() {
    static QString title;
    return title;
}

// Rethrowing is the only way to reach the object behind an exception_ptr; a thrown value that is
// no std::exception gets the fixed text.
QString MessageOf(std::exception_ptr Error) {
    try {
        std::rethrow_exception(Error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("An unexpected error occurred");
    }
}

bool IsSilentAbort(std::exception_ptr Error) {
    try {
        std::rethrow_exception(Error);
    } catch (const EAbort&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

void SetApplicationTitle(const QString& Title_) { Title() = Title_; }

const QString& ApplicationTitle() { return Title(); }

void SetDesktopIdentity() {
    QApplication::setDesktopFileName(QStringLiteral("purgell"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("purgell"), QIcon(QStringLiteral(":/icons/purgell.svg"))));
}

QString ErrorReportText(const QString& Message) {
    // An empty message stays empty; "Disk full" becomes "Disk full.", while "Disk full." is left
    // alone.
    if (Message.isEmpty() || Message.endsWith(QLatin1Char('.'))) return Message;
    return Message + QLatin1Char('.');
}

void ShowException(std::exception_ptr Error) noexcept {
    try {
        // A null pointer means no error, so nothing is shown; the catch below swallows any failure
        // while the box is built or shown, which keeps the noexcept promise.
        if (!Error || IsSilentAbort(Error)) return;
        TMessageRequest request;
        request.Caption = ApplicationTitle();
        request.Text = ErrorReportText(MessageOf(Error));
        request.Type = TMsgDlgType::Error;
        request.Buttons = TMsgDlgButtons::Ok;
        Dialogs().MessageBox(nullptr, request);
    } catch (...) {
        // Nothing is left to tell the user with; the command has ended either way.
    }
}
