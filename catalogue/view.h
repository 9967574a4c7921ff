#pragma once
// The full-size view: a picture at its natural size, centred when it is
// smaller than the window, scrollable from the top-left corner when larger.
#include "glyra/settings.h"

#include <QDialog>
#include <QImage>

#include <string>

class QLabel;
class QScrollArea;

namespace glyra {

// A window's placement as the settings keep it, and back.
FormPlacementValues PlacementOf(const QWidget *window);
void ApplyPlacement(QWidget *window, const FormPlacementValues &placement);

class TViewForm : public QDialog {
    Q_OBJECT
public:
    // The placement is kept in section ViewPlacement of the settings file.
    TViewForm(std::string settingsFile, QWidget *parent = nullptr);
    ~TViewForm() override;

    void SetPicture(const QImage &image, const QString &caption);
    void LayoutImage();
    void SavePlacement();
    void DiscardPlacement() { m_saved = true; } // nothing is written at destruction

    QScrollArea *ViewScrollBox = nullptr;
    QLabel *ViewImage = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::string m_settingsFile;
    QWidget *m_canvas = nullptr;
    bool m_saved = false;
};

} // namespace glyra
