#pragma once
// Shared pieces of the shell tests: a settings folder of their own with a live settings row, the
// notifications sent on the bus, message dialogs opened over a form, and hand-made PDF documents.
#include "core/MessageBus.h"
#include "core/Messages.h"
#include "core/uDmHelper.h"
#include "tests/fakes/FakeBackend.h"
#include "ui/uFormBase.h"
#include "ui/uFormSimpleTextDialog.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QList>
#include <QRectF>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextEdit>

#include <memory>

// A settings row of its own for the test's lifetime, and the notifications of the bus.
class ShellTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fSettingsDir.isValid());
        fOldDir = qgetenv("TILLORA_SETTINGS_DIR");
        qputenv("TILLORA_SETTINGS_DIR", QFile::encodeName(fSettingsDir.path()));
        Helper = std::make_unique<TdmHelper>();
        fSubscription = TMsg::Subscribe<TNotificationItem>(
            [this](const TNotificationItem& n) { Notifications.append({n.msg, n.NotificationType}); });
    }
    void TearDown() override
    {
        TMsg::UnSubscribe<TNotificationItem>(fSubscription);
        Helper.reset();
        if (fOldDir.isNull())
            qunsetenv("TILLORA_SETTINGS_DIR");
        else
            qputenv("TILLORA_SETTINGS_DIR", fOldDir);
    }

    void SetSetting(const char* name, const QVariant& value)
    {
        Helper->TableSettings.Edit();
        Helper->TableSettings.FieldByName(QString::fromLatin1(name)).SetValue(value);
        Helper->TableSettings.Post();
        Helper->SaveSettings();
    }
    QString SettingText(const char* name) { return Helper->TableSettings.FieldByName(QString::fromLatin1(name)).AsString(); }

    QStringList NotificationTexts() const
    {
        QStringList t;
        for (const auto& n : Notifications)
            t << n.first;
        return t;
    }

    // The texts of the message dialogs open over a form.
    static QStringList Messages(QWidget* form)
    {
        QStringList texts;
        for (auto* d : form->findChildren<TSimpleTextDialog*>())
            if (d->isVisible())
                texts << d->MemoText->toPlainText();
        return texts;
    }

    std::unique_ptr<TdmHelper> Helper;
    QList<QPair<QString, TNotificationType>> Notifications;

private:
    QTemporaryDir fSettingsDir;
    QByteArray fOldDir;
    int fSubscription = 0;
};

// ---- hand-made PDF documents (US Letter, 612 x 792 points; positions from the top left)

struct TPdfTextSpec
{
    double X = 72;
    double Y = 100;   // baseline, from the top
    QString Text;     // Latin-1
    double Size = 24;
};

struct TPdfLinkSpec
{
    QRectF Rect;            // from the top left, points
    QString Kind;           // "goto", "uri", "launch", "gotor"
    int Page = 0;           // goto: 1-based target page
    QString Target;         // uri: the URI; launch and gotor: the file
};

struct TPdfPageSpec
{
    QColor Background = Qt::white;
    QList<TPdfTextSpec> Texts;
    QList<TPdfLinkSpec> Links;
};

inline QByteArray PdfString(const QString& s)
{
    QByteArray out = "(";
    for (const char c : s.toLatin1()) {
        if (c == '(' || c == ')' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + ")";
}

// Writes a PDF with Helvetica text, a background colour per page and link annotations. With
// encrypted, the document carries a user password the viewer does not know.
inline QByteArray MakePdf(const QList<TPdfPageSpec>& pages, bool encrypted = false, const QString& title = {})
{
    QList<QByteArray> objects;   // objects[i] is object i + 1
    const int pageCount = int(pages.size());
    // 1 catalog, 2 pages, 3 font, 4 info, then per page: page, content, its annotations; last: encrypt.
    QList<int> pageObj, contentObj;
    QList<QList<int>> annotObj;
    int next = 5;
    for (const auto& p : pages) {
        pageObj << next++;
        contentObj << next++;
        QList<int> a;
        for (int i = 0; i < p.Links.size(); ++i)
            a << next++;
        annotObj << a;
    }
    const int encryptObj = next++;
    objects.resize(next - 1);
    const auto set = [&](int n, const QByteArray& body) { objects[n - 1] = body; };
    set(1, "<< /Type /Catalog /Pages 2 0 R >>");
    QByteArray kids;
    for (int n : pageObj)
        kids += QByteArray::number(n) + " 0 R ";
    set(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pageCount) + " >>");
    set(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    set(4, "<< /Title " + PdfString(title) + " >>");
    for (int i = 0; i < pageCount; ++i) {
        const auto& p = pages[i];
        QByteArray annots;
        for (int n : annotObj[i])
            annots += QByteArray::number(n) + " 0 R ";
        set(pageObj[i], "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                        "/Contents " + QByteArray::number(contentObj[i]) + " 0 R /Annots [" + annots + "] >>");
        QByteArray content = QByteArray::number(p.Background.redF(), 'f', 3) + " " + QByteArray::number(p.Background.greenF(), 'f', 3)
                             + " " + QByteArray::number(p.Background.blueF(), 'f', 3) + " rg 0 0 612 792 re f 0 0 0 rg\n";
        for (const auto& t : p.Texts)
            content += "BT /F1 " + QByteArray::number(t.Size) + " Tf " + QByteArray::number(t.X) + " "
                       + QByteArray::number(792 - t.Y) + " Td " + PdfString(t.Text) + " Tj ET\n";
        set(contentObj[i], "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "endstream");
        for (int k = 0; k < p.Links.size(); ++k) {
            const auto& l = p.Links[k];
            const QByteArray rect = "[" + QByteArray::number(l.Rect.left()) + " " + QByteArray::number(792 - l.Rect.bottom())
                                    + " " + QByteArray::number(l.Rect.right()) + " " + QByteArray::number(792 - l.Rect.top()) + "]";
            QByteArray action;
            if (l.Kind == "goto")
                action = (l.Page >= 1 && l.Page <= pageCount)
                             ? "/Dest [" + QByteArray::number(pageObj[l.Page - 1]) + " 0 R /Fit]"
                             : "/Dest [" + QByteArray::number(l.Page - 1) + " /Fit]";
            else if (l.Kind == "uri")
                action = "/A << /S /URI /URI " + PdfString(l.Target) + " >>";
            else if (l.Kind == "launch")
                action = "/A << /S /Launch /F " + PdfString(l.Target) + " >>";
            else
                action = "/A << /S /GoToR /F " + PdfString(l.Target) + " /D [0 /Fit] >>";
            set(annotObj[i][k], "<< /Type /Annot /Subtype /Link /Rect " + rect + " /Border [0 0 0] " + action + " >>");
        }
    }
    set(encryptObj, "<< /Filter /Standard /V 1 /R 2 /O <" + QByteArray(32, 'a').toHex() + "> /U <"
                        + QByteArray(32, 'b').toHex() + "> /P -4 >>");
    const int count = encrypted ? encryptObj : encryptObj - 1;
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (int n = 1; n <= count; ++n) {
        offsets << pdf.size();
        pdf += QByteArray::number(n) + " 0 obj\n" + objects[n - 1] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(count + 1) + "\n0000000000 65535 f \n";
    for (qsizetype o : offsets)
        pdf += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(count + 1) + " /Root 1 0 R /Info 4 0 R";
    if (encrypted)
        pdf += " /Encrypt " + QByteArray::number(encryptObj) + " 0 R /ID [<00112233445566778899aabbccddeeff> "
               "<00112233445566778899aabbccddeeff>]";
    pdf += " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// Three pages in three colours, each with its number written on it.
inline QList<TPdfPageSpec> ThreeColouredPages()
{
    QList<TPdfPageSpec> pages;
    const QColor colours[3] = {QColor(255, 0, 0), QColor(0, 160, 0), QColor(0, 0, 255)};
    for (int i = 0; i < 3; ++i) {
        TPdfPageSpec p;
        p.Background = colours[i];
        p.Texts << TPdfTextSpec{72, 120, QStringLiteral("Pagina %1 van 3").arg(i + 1), 36};
        pages << p;
    }
    return pages;
}
