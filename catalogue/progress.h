#pragma once
// The progress window of long loops (compaction, import): while it shows, the
// program's other windows are disabled and only it reacts.
#include "glyra/catfiles.h"

#include <QDialog>
#include <QPointer>

#include <memory>
#include <vector>

class QLabel;
class QProgressBar;

namespace glyra {

class TProgressForm : public QDialog {
    Q_OBJECT
public:
    explicit TProgressForm(QWidget *parent = nullptr);
    QLabel *TextLabel = nullptr;
    QProgressBar *Bar = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override; // always refused
    void keyPressEvent(QKeyEvent *event) override; // Esc does not close it either
};

class TProgressManager {
public:
    TProgressManager(const QString &caption, int maximum, int minimum, const QString &text);
    // Re-enables the disabled windows, activates the remembered one.
    ~TProgressManager();
    TProgressManager(const TProgressManager &) = delete;
    TProgressManager &operator=(const TProgressManager &) = delete;

    void ShowProgress();
    void StepIt();

    std::unique_ptr<TProgressForm> Form;
    QPointer<QWidget> ActiveWindow;
    std::vector<QPointer<QWidget>> DisabledWindows;
};

// Drives a progress window from a catalogue loop; pending events run at each step.
class TProgressSink : public ProgressSink {
public:
    TProgressSink(QString caption, QString text) : m_caption(std::move(caption)), m_text(std::move(text)) {}
    void Start(int maximum) override;
    void Advance() override;
    void Finish() override;

private:
    QString m_caption, m_text;
    std::unique_ptr<TProgressManager> m_manager;
};

} // namespace glyra
