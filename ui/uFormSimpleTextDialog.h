#pragma once
// The message dialog behind TFormBase::ShowTextMessage: a centred, word-wrapped text with an optional
// icon and red error frame, and a button that copies the text.
#include "ui/uFormDialogBase.h"

class QClipboard;
class QFrame;
class QLabel;
class QScrollArea;
class QTextEdit;

class TSimpleTextDialog : public TDialogBase
{
    Q_OBJECT
public:
    explicit TSimpleTextDialog(QWidget* parent = nullptr);

    void LoadData() override;
    void ResizeMemo();

    void SetMemoText(const QString& text);
    void SetMemoBold(bool bold);
    void SetErrorFrame(bool on);
    bool ErrorFrame() const { return fErrorFrame; }

    void btnCopyToClipboardClick();

    QFrame* RectSignaling;
    QLabel* SVG2LinkedImage1;
    QScrollArea* ScrollBox1;
    QTextEdit* MemoText;
    TTQButton* btnCopyToClipboard;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void RefreshIcon();
    QClipboard* fSvc = nullptr;
    bool fErrorFrame = false;
};
