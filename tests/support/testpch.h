#ifndef ORVINDEL_TESTS_TESTPCH_H
#define ORVINDEL_TESTS_TESTPCH_H

// The Qt Core and standard headers that nearly every test parses, compiled once
// per build into the precompiled header that all the tests share: those that
// QtTest's own headers include, and those the tests include most. QtTest's own
// headers stay out, since they read the test's folders from the command line,
// which differ from folder to folder; QtGui's stay out for the tests that
// link QtCore alone.

#include <QtCore/qabstractitemmodel.h>
#include <QtCore/qbitarray.h>
#include <QtCore/qbytearray.h>
#include <QtCore/qcborarray.h>
#include <QtCore/qcbormap.h>
#include <QtCore/qdir.h>
#include <QtCore/qelapsedtimer.h>
#include <QtCore/qfile.h>
#include <QtCore/qfileinfo.h>
#include <QtCore/qglobal.h>
#include <QtCore/qjsonarray.h>
#include <QtCore/qjsondocument.h>
#include <QtCore/qjsonobject.h>
#include <QtCore/qlist.h>
#include <QtCore/qmetaobject.h>
#include <QtCore/qmetatype.h>
#include <QtCore/qpoint.h>
#include <QtCore/qprocess.h>
#include <QtCore/qrect.h>
#include <QtCore/qregularexpression.h>
#include <QtCore/qsize.h>
#include <QtCore/qstandardpaths.h>
#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>
#include <QtCore/qtemporarydir.h>
#include <QtCore/qtestsupport_core.h>
#include <QtCore/qthread.h>
#include <QtCore/qurl.h>
#include <QtCore/qxpfunctional.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#endif
