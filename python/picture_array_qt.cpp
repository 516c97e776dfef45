// Model.picture(): the window's picture of the model, drawn on Qt's offscreen
// platform, as an (h, w, 3) uint8 array.
#include <pybind11/numpy.h>

#include <memory>

#include "picture/offscreen_picture.h"
#include "python/picture_array.h"
#include "python/python_model.h"

namespace py = pybind11;

namespace ombrisk::python {

void bind_picture(py::module_& module) {
  py::class_<PythonModel> cls = module.attr("Model");
  cls.def(
      "picture",
      [](const PythonModel& pm) {
        require_idle(pm);
        // Made once and kept: Qt wants its application to outlive every picture.
        static OffscreenGui* gui = new OffscreenGui("ombrisk");
        (void)gui;
        // The picture is 32-bit RGB; it is taken apart here rather than by
        // QImage's conversion, which hands the rows to Qt's thread pool: in a
        // process forked after an earlier picture (multiprocessing's fork
        // start) that pool's threads are gone and the conversion would wait
        // for them for ever.
        QImage image = window_picture(pm.m, PictureView{pm.view});
        if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
          throw std::runtime_error("picture: the picture is not in 32-bit RGB");
        py::array_t<std::uint8_t> out({image.height(), image.width(), 3});
        auto rows = out.mutable_unchecked<3>();
        for (int y = 0; y < image.height(); ++y) {
          const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
          std::uint8_t* to = rows.mutable_data(y, 0, 0);
          for (int x = 0; x < image.width(); ++x, to += 3) {
            to[0] = static_cast<std::uint8_t>(qRed(line[x]));
            to[1] = static_cast<std::uint8_t>(qGreen(line[x]));
            to[2] = static_cast<std::uint8_t>(qBlue(line[x]));
          }
        }
        return out;
      },
      "The window's picture of the model (lattice, stomata, legend, status line) as an "
      "(h, w, 3) uint8 array.");
}

}  // namespace ombrisk::python
