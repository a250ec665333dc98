# Tavora for Blender: lip sync onto shape keys, speech as a sound strip with
# its keys, and Tavora rigs imported at their frame rate. The work is done
# by the tavora Python package (the engine and the tool's pipelines), which
# Blender's Python imports.
bl_info = {
    'name': 'Tavora',
    'author': 'Tavora',
    'version': (0, 1, 0),
    'blender': (3, 4, 0),
    'location': '3D Viewport > Sidebar > Tavora; File > Import > Tavora rig (.glb)',
    'description': 'Lip sync, speech and Tavora rigs',
    'category': 'Animation',
}

import sys

import bpy

from . import mapping, operators


class TAVORA_AP_preferences(bpy.types.AddonPreferences):
    bl_idname = __package__
    package_folder: bpy.props.StringProperty(
        name='Package folder', subtype='DIR_PATH',
        description='A folder holding the tavora package, when it is not installed where Python looks',
        update=lambda self, _context: add_package_folder(self.package_folder))

    def draw(self, _context):
        self.layout.prop(self, 'package_folder')


def add_package_folder(folder):
    folder = bpy.path.abspath(folder) if folder else ''
    if folder and folder not in sys.path:
        sys.path.insert(0, folder)


class TAVORA_UL_mapping(bpy.types.UIList):
    def draw_item(self, _context, layout, _data, item, _icon, _active_data, _active_property):
        row = layout.row()
        row.label(text=item.viseme)
        row.prop(item, 'shape_key', text='')


class TAVORA_PT_panel(bpy.types.Panel):
    bl_label = 'Tavora'
    bl_space_type = 'VIEW_3D'
    bl_region_type = 'UI'
    bl_category = 'Tavora'

    def draw(self, context):
        settings = context.scene.tavora
        layout = self.layout
        box = layout.box()
        box.label(text='Lip sync (a selected sound strip, or:)')
        box.prop(settings, 'sound_file')
        box.prop(settings, 'transcript')
        box.operator('tavora.lipsync')
        box = layout.box()
        box.prop(settings, 'line')
        row = box.row()
        row.prop(settings, 'voice')
        row.prop(settings, 'rate')
        box.operator('tavora.speak')
        box = layout.box()
        row = box.row()
        row.prop(settings, 'preset')
        row.operator('tavora.fill_mapping', text='', icon='FILE_REFRESH')
        box.template_list('TAVORA_UL_mapping', '', settings, 'mapping', settings, 'active_row', rows=5)
        layout.operator('tavora.import_rig')


def menu_import(self, _context):
    self.layout.operator('tavora.import_rig', text='Tavora rig (.glb)')


CLASSES = mapping.CLASSES + operators.CLASSES + (TAVORA_AP_preferences, TAVORA_UL_mapping, TAVORA_PT_panel)


def register():
    for cls in CLASSES:
        bpy.utils.register_class(cls)
    bpy.types.Scene.tavora = bpy.props.PointerProperty(type=mapping.TAVORA_PG_settings)
    bpy.types.TOPBAR_MT_file_import.append(menu_import)
    preferences = bpy.context.preferences.addons.get(__package__)
    if preferences is not None:
        add_package_folder(preferences.preferences.package_folder)


def unregister():
    bpy.types.TOPBAR_MT_file_import.remove(menu_import)
    del bpy.types.Scene.tavora
    for cls in reversed(CLASSES):
        bpy.utils.unregister_class(cls)
