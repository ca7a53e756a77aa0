// The picture-based yes/no box, run modally as its callers run it and answered
// by a touch on one of its buttons or by the Escape key.

#include "dialogs/confirmationbox.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {

const QString kPictures = QStringLiteral(":/MyGraphicResources/graphics/");

// QImage's equality also compares the pixel format, so both sides of a comparison are brought to
// ARGB32 first. A label without a pixmap yields a null image here.
QImage pictureOf(const QLabel* label)
{
    return label->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

class TestConfirmationBox : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void answerFollowsHowTheBoxWasClosed_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("returnStatus");
        QTest::newRow("confirm") << QStringLiteral("btn_Confirm") << true;
        QTest::newRow("back") << QStringLiteral("btn_Cancel") << false;
        QTest::newRow("Escape key") << QStringLiteral("Escape") << false;
    }

    void answerFollowsHowTheBoxWasClosed()
    {
        QFETCH(QString, answer);
        QFETCH(bool, returnStatus);
        QWidget caller;
        caller.resize(800, 600);
        caller.show();
        ConfirmationBox box(QPixmap(kPictures + "confirmation_trashcan.png"), &caller);
        // exec() blocks, so the answer is queued before it: the zero timer fires once the box's
        // own event loop runs. With the box as its context, the timer dies with the box.
        QTimer::singleShot(0, &box, [&box, answer] {
            // Escape names no button, so the key goes to the box itself; the other answers are
            // object names looked up among its children.
            if (answer == QLatin1String("Escape"))
                QTest::keyClick(&box, Qt::Key_Escape);
            else
                QTest::mouseClick(box.findChild<QPushButton*>(answer), Qt::LeftButton);
        });
        box.exec();
        QVERIFY(!box.isVisible());
        // The box lives on the stack and outlasts exec(), so its answer can still be read after it
        // has closed.
        QCOMPARE(box.returnStatus, returnStatus);
    }

    void showsTheCallersPicture_data()
    {
        QTest::addColumn<QString>("picture");
        for (const char* name : {"confirmation_save_picture.png", "confirmation_trashcan_picture.png",
                                 "confirmation_trashcan_audio.png", "confirmation_trashcan_format.png",
                                 "confirmation_damgecatelog_reset.png", "confirmation_trashcan.png",
                                 "confirmation_software_upgrade.png", "confirmation_disk_full.png",
                                 "confirmation_corrupt_sdcard.png", "confirmation_software_upgrade_failed.png"})
            QTest::newRow(name) << kPictures + QLatin1String(name);
    }

    void showsTheCallersPicture()
    {
        QFETCH(QString, picture);
        const QPixmap symbol(picture);
        // A resource that fails to load gives a null pixmap of size 0x0, so a mistyped name stops
        // here instead of two empty pictures comparing equal below.
        QCOMPARE(symbol.size(), QSize(64, 64));
        ConfirmationBox box(symbol, nullptr);
        const QLabel* icon = box.findChild<QLabel*>("lbl_MainIcon");
        QVERIFY(icon);
        QCOMPARE(pictureOf(icon), symbol.toImage().convertToFormat(QImage::Format_ARGB32));
        // Comparing with the caller's symbol alone would not show that warning.png differs from
        // it; this rules out a box that shows that picture whatever it is given.
        QVERIFY(pictureOf(icon) != QImage(kPictures + "warning.png").convertToFormat(QImage::Format_ARGB32));
        QVERIFY(!box.returnStatus);
    }

    void emptyPictureLeavesTheLabelEmpty()
    {
        ConfirmationBox box(QPixmap(), nullptr);
        QVERIFY(box.findChild<QLabel*>("lbl_MainIcon")->pixmap().isNull());
    }

    void isAFramelessBoxAboveItsCaller()
    {
        QWidget caller;
        ConfirmationBox box(QPixmap(kPictures + "confirmation_disk_full.png"), &caller);
        // Flags, buttons and icons are read without showing the box, so they have to be in place
        // once the constructor returns.
        QVERIFY(box.windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(box.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        for (const char* name : {"btn_Confirm", "btn_Cancel"}) {
            const QPushButton* button = box.findChild<QPushButton*>(name);
            QVERIFY(button);
            QVERIFY(!button->icon().isNull());
            QCOMPARE(button->iconSize(), QSize(48, 48));
        }
    }
};

QTEST_MAIN(TestConfirmationBox)
#include "tst_confirmationbox.moc"
