// The topic list box, the picture list view and the progress window.
#include "bmplv.h"
#include "marklb.h"
#include "progress.h"

#include "glyra/datafile.h"
#include "toolbox/testing.h"

#include <QApplication>
#include <QBuffer>
#include <QMimeData>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

using namespace glyra;

namespace {

// Builds a QStringList from UTF-8 literals in the order given, so tests can compare captions and
// dropped paths by position.
QStringList names(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *s : list)
        out.append(QString::fromUtf8(s));
    return out;
}

// Sends a file-manager drop of the paths at the point of a widget's viewport.
void dropFiles(QWidget *viewport, const QStringList &paths, QPoint point)
{
    // The mime data lives on the stack for the whole function, which is enough because sendEvent
    // delivers each event synchronously before returning.
    QMimeData data;
    QList<QUrl> urls;
    for (const QString &p : paths)
        urls.append(QUrl::fromLocalFile(p));
    data.setUrls(urls);
    // Enter, move and drop are sent in the order a real drag produces, each with the same point
    // and data, so a viewport that accepts the drag on enter or move is in the same state it would
    // be in for a real drop.
    QDragEnterEvent enter(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QDropEvent drop(QPointF(point), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
}

// Encodes a solid-colour image as BMP bytes in memory and returns them as a std::string, the form
// TGlyraPicture::Assign takes here.
std::string bmpOf(QColor color, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return std::string(bytes.constData(), size_t(bytes.size()));
}

} // namespace

// The tick's exact pixels are checked against the palette's text colour, so any change to the
// mark-area geometry or stroke shape will fail this test.
TEST(MarkListBox, TickIsDrawnWhereTheMarkAreaIs)
{
    TMarkListBox box;
    box.resize(120, 60);
    box.Fill(names({"one", "two"}));
    box.SetMarked(1, true);
    box.show();
    QApplication::processEvents();
    const QImage image = box.viewport()->grab().toImage();
    const QRect r = box.visualRect(box.model()->index(1, 0));
    const QColor text = box.palette().color(QPalette::Text);
    // x0 sits 2 pixels into the mark area, which begins Offset pixels from the item's left edge;
    // y0 centres an 11-pixel box in the row and then moves 3 down.
    const int x0 = r.left() + box.Offset + 2, y0 = r.top() + (r.height() - 11) / 2 + 3;
    // Top row of each of the tick's 7 columns, relative to y0: the stroke runs down to column 0 at
    // +1, then climbs to column 6 at -1.
    const int starts[7] = {1, 2, 3, 2, 1, 0, -1};
    for (int i = 0; i < 7; ++i) {
        const int x = x0 + i + 1;
        for (int dy = 0; dy < 3; ++dy)
            EXPECT_EQ(image.pixelColor(x, y0 + starts[i] + dy), text) << i << "," << dy;
        // The pixel just below each 3-pixel column must differ from the text colour, so a stroke
        // that is too tall fails as well as one that is too short.
        EXPECT_NE(image.pixelColor(x, y0 + starts[i] + 3), text) << "stroke " << i << " is 3 pixels";
    }
    // The unmarked item has nothing in its mark area.
    const QRect r0 = box.visualRect(box.model()->index(0, 0));
    // Scans the whole row height from Offset to 2 * Offset + 11, a band wider than the tick, so no
    // pixel of the unmarked row's mark area may be text-coloured.
    for (int x = r0.left() + box.Offset; x < r0.left() + 2 * box.Offset + 11; ++x)
        for (int y = r0.top(); y <= r0.bottom(); ++y)
            ASSERT_NE(image.pixelColor(x, y), text) << x << "," << y;
}

TEST(MarkListBox, MarkKeysAndClicks)
{
    TMarkListBox box;
    box.resize(120, 80);
    box.Fill(names({"a", "b", "c"}));
    box.show();
    QSignalSpy clicks(&box, &TMarkListBox::Click);
    box.setCurrentRow(1);
    // Clearing after setCurrentRow keeps any Click raised by that call out of the Insert counts
    // below.
    clicks.clear();
    QTest::keyClick(&box, Qt::Key_Insert);
    EXPECT_TRUE(box.Marked(1));
    EXPECT_EQ(box.currentRow(), 2);
    // At least one Click is required because Insert both marks the row and moves to the next, and
    // either step may report.
    EXPECT_GE(clicks.count(), 1);
    clicks.clear();
    QTest::keyClick(&box, Qt::Key_Insert); // on the last item: marked, stays current
    EXPECT_TRUE(box.Marked(2));
    EXPECT_EQ(box.currentRow(), 2);
    // On the last row Insert cannot move, so exactly one Click is expected.
    EXPECT_EQ(clicks.count(), 1);
    QTest::keyClick(&box, Qt::Key_Space);
    EXPECT_FALSE(box.Marked(2));
    QTest::keyClick(&box, Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_EQ(box.MarkedCount(), 3);
    QTest::keyClick(&box, Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_EQ(box.MarkedCount(), 0);
    // A press in the mark area toggles; one beside it does not.
    const QRect r = box.visualRect(box.model()->index(0, 0));
    // Offset + 2 falls inside the mark area; x = 40 is taken to be beside it, and the mark set by
    // the first click must survive the second.
    QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, QPoint(r.left() + box.Offset + 2, r.center().y()));
    EXPECT_TRUE(box.Marked(0));
    QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, QPoint(r.left() + 40, r.center().y()));
    EXPECT_TRUE(box.Marked(0));
    // A refill loses every mark.
    box.MarkAll(true);
    box.Fill(names({"a", "b", "c"}));
    EXPECT_EQ(box.MarkedCount(), 0);
}

TEST(FileDrops, DeliveredAfterTheDropReturnsWithPointAndPathsInOrder)
{
    TMarkListBox box;
    TBmpListView view;
    box.SetAcceptFiles(true);
    view.SetAcceptFiles(true);
    box.resize(100, 100);
    view.resize(100, 100);
    const QStringList paths = names({"/tmp/b.bmp", "/tmp/a.ico", "/tmp/c d.emf"});
    // Both widgets run through the same checks, each with its own Dropper.
    for (auto [viewport, dropper] : {std::pair<QWidget *, FileDropper *>{box.viewport(), &box.Dropper},
                                     {view.viewport(), &view.Dropper}}) {
        QSignalSpy spy(dropper, &FileDropper::DropFiles);
        dropFiles(viewport, paths, QPoint(7, 31));
        // Zero here and one after processEvents shows that DropFiles is posted to run after the
        // drop event has returned, not emitted during it.
        EXPECT_EQ(spy.count(), 0) << "nothing runs inside the drop";
        QApplication::processEvents();
        ASSERT_EQ(spy.count(), 1);
        EXPECT_EQ(spy[0][0].toPoint(), QPoint(7, 31));
        // The path containing a space must come back unchanged, and the three paths in the order
        // they were dropped.
        EXPECT_EQ(spy[0][1].toStringList(), paths);
    }
    // Not registered: nothing is delivered.
    box.SetAcceptFiles(false);
    QSignalSpy spy(&box.Dropper, &FileDropper::DropFiles);
    dropFiles(box.viewport(), paths, QPoint(7, 31));
    QApplication::processEvents();
    EXPECT_EQ(spy.count(), 0);
}

TEST(BmpListView, ThumbnailsDecodeLazilyWithImageIndexEqualToItemIndex)
{
    toolbox::testing::TempDir dir;
    const std::string dat = dir.file("glyra.dat");
    CreateDataFile(dat);
    const QColor colors[] = {Qt::red, Qt::green, Qt::blue};
    std::vector<int32_t> offsets;
    TGlyraPicture picture;
    for (const QColor &c : colors) {
        picture.Assign(TPictureKind::Bitmap, bmpOf(c, QSize(32, 32)));
        // AppendToDataFile returns the record's offset, which is what AddItems takes to locate
        // each picture.
        offsets.push_back(picture.AppendToDataFile(dat));
    }
    // This offset lies beyond the three records just written, so the fourth item's picture cannot
    // be read.
    offsets.push_back(999999); // a record past the end: no thumbnail, no stop
    TBmpListView view;
    view.resize(300, 200);
    view.show();
    view.SetDataFile(dat);
    view.AddItems(names({"r", "g", "b", "lost"}), offsets);
    picture.Assign(TPictureKind::Bitmap, bmpOf(Qt::yellow, QSize(64, 16)));
    view.AddPicture(QStringLiteral("y"), picture);
    ASSERT_EQ(view.ItemCount(), 5);
    // Waits up to 10 seconds for the decoding to finish.
    QTRY_VERIFY_WITH_TIMEOUT(!view.ThumbnailsBusy(), 10000);
    // The unreadable record is counted as done, so a failed read ends its job rather than leaving
    // the view busy; the item added from memory is counted neither as wanted nor as done.
    EXPECT_EQ(view.ThumbnailsDone(), 4);
    EXPECT_EQ(view.ThumbnailsWanted(), 4);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(view.ImageIndex(i), i);
    for (int i = 0; i < 3; ++i) {
        const QImage large = view.LargeImage(i).toImage(), small = view.SmallImage(i).toImage();
        EXPECT_EQ(large.size(), QSize(32, 32));
        EXPECT_EQ(small.size(), QSize(16, 16));
        EXPECT_EQ(large.pixelColor(0, 0), colors[i]);
        EXPECT_EQ(small.pixelColor(15, 15), colors[i]);
    }
    EXPECT_TRUE(view.LargeImage(3).isNull());
    // 64 x 16 becomes 32 x 8 at top 12 on the view's colour.
    const QImage y = view.LargeImage(4).toImage();
    // Worked example: 64 x 16 scaled to 32 wide is 32 x 8, centred as (32 - 8) / 2 = 12, so rows
    // 12 to 19 are yellow and rows 11 and 20 show the view's colour.
    EXPECT_EQ(y.pixelColor(0, 11), view.Color());
    EXPECT_EQ(y.pixelColor(0, 12), QColor(Qt::yellow));
    EXPECT_EQ(y.pixelColor(31, 19), QColor(Qt::yellow));
    EXPECT_EQ(y.pixelColor(31, 20), view.Color());

    // Moves keep image indexes with their captions; deleting keeps the images.
    view.SwapItems(0, 1);
    EXPECT_EQ(view.Caption(0), QStringLiteral("g"));
    EXPECT_EQ(view.ImageIndex(0), 1);
    view.DeleteItem(0);
    EXPECT_EQ(view.Caption(0), QStringLiteral("r"));
    EXPECT_EQ(view.ImageIndex(0), 0);
    // After the delete, the image at index 1 must still exist, since deleting an item leaves the
    // images in place.
    EXPECT_FALSE(view.LargeImage(1).isNull());
    view.ClearPictures();
    EXPECT_EQ(view.ItemCount(), 0);
    EXPECT_TRUE(view.LargeImage(0).isNull());
}

TEST(BmpListView, ResultsOfAClearedListNeverReachTheNewOne)
{
    toolbox::testing::TempDir dir;
    const std::string dat = dir.file("glyra.dat");
    CreateDataFile(dat);
    TGlyraPicture red, blue;
    red.Assign(TPictureKind::Bitmap, bmpOf(Qt::red, QSize(40, 40)));
    blue.Assign(TPictureKind::Bitmap, bmpOf(Qt::blue, QSize(40, 40)));
    const int32_t r = red.AppendToDataFile(dat), b = blue.AppendToDataFile(dat);
    TBmpListView view;
    view.resize(300, 200);
    view.show();
    view.SetDataFile(dat);
    // Twenty rounds of clear and refill, red on even rounds and blue on odd ones, with events
    // processed between rounds so decodes from earlier lists can finish while a newer list is
    // current.
    for (int round = 0; round < 20; ++round) {
        view.ClearPictures();
        view.AddItems(QStringList(50, QStringLiteral("x")), std::vector<int32_t>(50, round % 2 ? b : r));
        QApplication::processEvents();
    }
    QTRY_VERIFY_WITH_TIMEOUT(!view.ThumbnailsBusy(), 10000);
    // The last round is odd, so every item must be blue; a count of exactly 50 shows that only the
    // final list's results are counted.
    EXPECT_EQ(view.ThumbnailsDone(), 50);
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(view.LargeImage(i).toImage().pixelColor(20, 20), QColor(Qt::blue)) << i;
}

TEST(BmpListView, KeysAndSelection)
{
    TBmpListView view;
    view.resize(300, 200);
    view.show();
    for (const char *n : {"a", "b", "c"})
        view.AddBitmapItem(QString::fromLatin1(n), QImage(8, 8, QImage::Format_RGB32));
    EXPECT_EQ(view.SelectedIndex(), -1);
    QTest::keyClick(&view, Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_EQ(view.SelectedRows(), (QList<int>{0, 1, 2}));
    // With all three rows selected, SelectedIndex reports the first one, row 0; with none selected
    // it reports -1.
    EXPECT_EQ(view.SelectedIndex(), 0);
    QTest::keyClick(&view, Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_EQ(view.SelectedIndex(), -1);
    view.SelectOnly(2);
    EXPECT_EQ(view.SelectedIndex(), 2);
    QSignalSpy del(&view, &TBmpListView::DeleteKey);
    QTest::keyClick(&view, Qt::Key_Delete);
    EXPECT_EQ(del.count(), 1);
    // In-place editing: an unchanged caption is not reported, Cancel drops the edit.
    QSignalSpy edited(&view, &TBmpListView::Edited);
    view.edit(view.model()->index(1, 0));
    ASSERT_TRUE(view.IsEditing());
    view.CancelEdit();
    EXPECT_FALSE(view.IsEditing());
    EXPECT_EQ(edited.count(), 0);
    // Writing the caption the item already has raises no Edited; only the changed text is
    // reported, with its row and new caption.
    view.model()->setData(view.model()->index(1, 0), QStringLiteral("b"));
    view.model()->setData(view.model()->index(1, 0), QStringLiteral("new"));
    ASSERT_EQ(edited.count(), 1);
    EXPECT_EQ(edited[0][0].toInt(), 1);
    EXPECT_EQ(edited[0][1].toString(), QStringLiteral("new"));
}

TEST(ProgressWindow, DisablesTheOtherWindowsRefusesToCloseAndRestores)
{
    // The hidden widget shows that only visible windows are disabled while progress is shown.
    QWidget main, other, hidden;
    main.show();
    other.show();
    QApplication::setActiveWindow(&main);
    {
        TProgressManager progress(QStringLiteral("Glyra"), 3, 0, QStringLiteral("Updating..."));
        progress.ShowProgress();
        EXPECT_TRUE(progress.Form->isVisible());
        EXPECT_FALSE(main.isEnabled());
        EXPECT_FALSE(other.isEnabled());
        EXPECT_TRUE(hidden.isEnabled());
        EXPECT_EQ(progress.Form->windowTitle(), QStringLiteral("Glyra"));
        // The form's fixed size is checked in pixels.
        EXPECT_EQ(progress.Form->size(), QSize(221, 69));
        // close() returns false because the form refuses the close request, and Escape below must
        // not hide it either.
        EXPECT_FALSE(progress.Form->close()) << "Alt+F4 does nothing";
        QTest::keyClick(progress.Form.get(), Qt::Key_Escape);
        EXPECT_TRUE(progress.Form->isVisible());
        for (int i = 0; i < 5; ++i)
            progress.StepIt();
        // Five steps leave the bar at 3, the count passed to the constructor, so stepping never
        // goes past it.
        EXPECT_EQ(progress.Form->Bar->value(), 3);
    }
    EXPECT_TRUE(main.isEnabled());
    EXPECT_TRUE(other.isEnabled());
}
