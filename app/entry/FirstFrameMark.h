#pragma once
// For the launch and memory benchmarks: tells on standard output when the first frame that shows a
// given page is on the screen, so a program started from outside can be timed to its first useful
// frame. Test builds only (VORNAK_TEST_BUILD).
//
// Environment (read by watchFirstFrameFromEnvironment):
//   VORNAK_STANDIN_FIRST_FRAME = <object name of an item, for example home-page>
//       prints "first frame: <name>" once, after the first frame in which that item is shown.
#ifdef VORNAK_TEST_BUILD

class QQuickWindow;

namespace vornak {

void watchFirstFrameFromEnvironment(QQuickWindow* window);

}  // namespace vornak

#endif
