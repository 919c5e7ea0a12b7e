// A program outside the project, built against the library as a consumer builds it.

#include <vyr_package/json_form.hpp>
#include <vyr_package/vyr_package.hpp>
#include <vyr_package/wire.hpp>

#include <iostream>

int main() {
  vyr_package::Application app;
  app.tiles.push_back(
      {.physical_tile = 0, .segments = {{.address = 0x4c000, .memory_size = 4, .data = {7}}}});
  std::vector<std::uint8_t> bytes;
  if (!app.write(bytes)) return 1;
  const auto read = vyr_package::Application::read(bytes);
  if (!read || *read != app) return 1;
  // The JSON form works without the consumer finding the library's JSON dependency.
  const auto from_json = vyr_package::from_json(vyr_package::to_json(app));
  if (!from_json || *from_json != app) return 1;
  // The headers and the library come from the same installation.
  if (vyr_package::version() != VYR_PACKAGE_VERSION_STRING) return 1;
  std::cout << "vyr_package " << vyr_package::version() << " round-trips a package of "
            << bytes.size() << " bytes\n";
  return 0;
}
