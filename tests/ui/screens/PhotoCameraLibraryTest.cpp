// The camera library that the capture page loads lies beside the program and answers by the
// names the page looks up; the page then reads the machine's cameras through it.
#include "ui/screens/support/PhotoCamera.h"
#include "ui/screens/support/PhotoCameraBackend.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <gtest/gtest.h>

using namespace vornak;

TEST(PhotoCameraLibrary, LiesBesideTheProgramWithItsEntryPoints) {
#ifndef VORNAK_CAMERA_LIBRARY_BUILT
    GTEST_SKIP() << "built without Qt Multimedia: there is no camera library";
#else
    QLibrary library(QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(kPhotoCameraLibrary)));
    ASSERT_TRUE(library.load()) << qPrintable(library.errorString());
    auto available = reinterpret_cast<PhotoCameraAvailableFn>(library.resolve(kPhotoCameraAvailable));
    auto create = reinterpret_cast<PhotoCameraCreateFn>(library.resolve(kPhotoCameraCreate));
    ASSERT_TRUE(available);
    ASSERT_TRUE(create);
    EXPECT_EQ(PhotoCamera::available(), available()) << "the page asks the library";
    QObject owner;
    PhotoCameraBackend* camera = create(&owner);
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->parent(), &owner);
    EXPECT_FALSE(camera->ready()) << "nothing is ready before it starts";
    EXPECT_TRUE(camera->frame().isNull());
#endif
}
