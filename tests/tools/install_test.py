#!/usr/bin/python3
"""Installing and uninstalling, into temporary prefixes.

  - A prefix that already holds another program's files (a library, a program, a Quick Look
    bundle, a thumbnailer entry, a MIME package with its database, an empty folder): installed,
    nothing of ours stands in <prefix>/lib outside our own folder (lib/yarrowfen) and the bundle's
    (lib/quicklook); uninstalled, the prefix is byte for byte what it was, its MIME database rebuilt
    from the package that remains.
  - A prefix that did not exist: uninstalled, nothing is left, not the prefix (nor a folder above
    it that the install made) either.
  - Installed programs know their own bundle with nothing in the environment: the preview page's
    update link carries the bundle's name and versions, and the page its version.

Run by CTest: install_test.py BUILD_DIR SOURCE_DIR CMAKE
"""
import os
import re
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from installing import check, failures, installed, run, snapshot  # noqa: E402

OTHER_PACKAGE = """<?xml version="1.0" encoding="UTF-8"?>
<mime-info xmlns="http://www.freedesktop.org/standards/shared-mime-info">
  <mime-type type="application/x-other-program">
    <comment>Another program's document</comment>
    <glob pattern="*.otherdoc"/>
  </mime-type>
</mime-info>
"""


def another_programs_files(prefix):
    def write(relative, text, mode=0o644):
        path = os.path.join(prefix, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, mode)
    write("bin/other-tool", "#!/bin/sh\n", 0o755)
    write("lib/libother.so.1.2", "not really a library")
    os.symlink("libother.so.1.2", os.path.join(prefix, "lib/libother.so.1"))
    write("lib/quicklook/Other.qlgenerator/Contents/Info.plist", "<plist/>\n")
    write("share/thumbnailers/other.thumbnailer", "[Thumbnailer Entry]\n")
    write("share/mime/packages/other-program.xml", OTHER_PACKAGE)
    os.makedirs(os.path.join(prefix, "share/empty"))
    result = run(["update-mime-database", os.path.join(prefix, "share/mime")])
    check(result.returncode == 0, "update-mime-database: " + result.stderr)


def check_layout(prefix, files):
    ours = ("bin/", "lib/yarrowfen/", "lib/quicklook/Yarrowfen Pro.qlgenerator/",
            "share/thumbnailers/yarrowfen-pro.thumbnailer", "share/mime/packages/yarrowfen-pro.xml")
    for path in files:
        relative = os.path.relpath(path, prefix)
        check(relative.startswith(ours), "installed outside our folders: %s" % relative)
    check(any(f.endswith("/lib/yarrowfen/libplatform-pdf.so") for f in files), "the modules are in lib/yarrowfen")


def check_knows_itself(prefix, source, work):
    """An installed qlmanage, with an empty home and environment, previews a sample: the bundle
    installed with it is the computer's, so its name and versions reach the update link."""
    home = os.path.join(work, "home")
    out = os.path.join(work, "out")
    os.makedirs(home)
    os.makedirs(out)
    result = run([os.path.join(prefix, "bin/qlmanage"), "-p", "-o", out,
                  os.path.join(source, "samples/overlayscrollbars-logo.ai")],
                 env={"HOME": home, "PATH": "/usr/bin:/bin"})
    if not check(result.returncode == 0, "installed qlmanage -p: %s%s" % (result.stdout, result.stderr)):
        return
    with open(os.path.join(out, "overlayscrollbars-logo.ai.qlpreview/Preview.html"), encoding="utf-8") as f:
        page = f.read()
    with open(os.path.join(prefix, "lib/quicklook/Yarrowfen Pro.qlgenerator/Contents/Info.plist")) as f:
        info = f.read()
    version = re.search(r"<key>CFBundleShortVersionString</key>\s*<string>([^<]*)</string>", info).group(1)
    link = re.search(r"softwareupdate\.cgi\?([^\"'<>]*)", page)
    if check(link, "the page has an update link"):
        query = dict(p.split("=", 1) for p in link.group(1).split("&amp;"))
        check(query.get("app") == "Yarrowfen%20Pro", "update link app: %s" % link.group(1))
        check(query.get("ver") == version, "update link ver: %s" % link.group(1))
        for key in ("rel", "stage"):
            check(query.get(key) not in (None, "", "(null)"), "update link %s: %s" % (key, link.group(1)))
    check("var appVersion = '%s'" % version in page, "the page shows version %s" % version)


def main():
    build, source, cmake = os.path.realpath(sys.argv[1]), os.path.realpath(sys.argv[2]), sys.argv[3]
    with tempfile.TemporaryDirectory(prefix="yarrowfen-install-test-") as work:
        prefix = os.path.join(work, "prefix")
        os.makedirs(prefix)
        another_programs_files(prefix)
        before = snapshot(prefix)
        with installed(cmake, build, prefix) as files:
            check_layout(prefix, files)
            check_knows_itself(prefix, source, work)
        after = snapshot(prefix)
        for path in sorted(set(before) | set(after)):
            check(before.get(path) == after.get(path),
                  "uninstalled, %s was %s and is %s" % (path, before.get(path), after.get(path)))

        fresh = os.path.join(work, "fresh/prefix")
        with installed(cmake, build, fresh):
            pass
        # The install made the prefix and the folder above it; both go.
        check(not os.path.exists(os.path.join(work, "fresh")), "uninstalled, the fresh prefix is gone")
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
