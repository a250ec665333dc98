# Packs the Blender add-on into a zip with fixed dates, so that the same
# files give the same bytes:  make_zip.py OUT ADDON_FOLDER
import os
import sys
import zipfile


def main():
    out, folder = sys.argv[1], sys.argv[2]
    name = os.path.basename(os.path.normpath(folder))
    files = sorted(f for f in os.listdir(folder) if f.endswith('.py'))
    with zipfile.ZipFile(out + '.partial', 'w', zipfile.ZIP_DEFLATED) as z:
        for f in files:
            info = zipfile.ZipInfo(f'{name}/{f}', date_time=(1980, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            with open(os.path.join(folder, f), 'rb') as source:
                z.writestr(info, source.read())
    os.replace(out + '.partial', out)


main()
