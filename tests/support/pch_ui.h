// The shared test headers plus those of the widget tests (TOLVANE_TEST_PCH).
#pragma once

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QWidget>

#include "support/pch.h"
