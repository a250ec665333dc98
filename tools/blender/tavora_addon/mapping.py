# Which shape key each of the 15 visemes keys: an editable table kept in
# the scene, filled from a preset of a common naming scheme.
import bpy

VISEMES = ('sil', 'PP', 'FF', 'TH', 'DD', 'kk', 'CH', 'SS', 'nn', 'RR', 'aa', 'E', 'ih', 'oh', 'ou')

PRESETS = {
    'TAVORA': ('Tavora (PP, aa ...)', dict(zip(VISEMES, VISEMES))),
    'VISEME_PREFIX': ('viseme_PP, viseme_aa ...', {
        'sil': 'viseme_sil', 'PP': 'viseme_PP', 'FF': 'viseme_FF', 'TH': 'viseme_TH', 'DD': 'viseme_DD',
        'kk': 'viseme_kk', 'CH': 'viseme_CH', 'SS': 'viseme_SS', 'nn': 'viseme_nn', 'RR': 'viseme_RR',
        'aa': 'viseme_aa', 'E': 'viseme_E', 'ih': 'viseme_I', 'oh': 'viseme_O', 'ou': 'viseme_U'}),
    'ARKIT': ('mouthClose, jawOpen ...', {
        'sil': '', 'PP': 'mouthClose', 'FF': 'mouthRollLower', 'TH': 'tongueOut', 'DD': 'jawOpen',
        'kk': 'jawOpen', 'CH': 'mouthShrugUpper', 'SS': 'mouthStretchLeft', 'nn': 'jawOpen',
        'RR': 'mouthPucker', 'aa': 'jawOpen', 'E': 'mouthSmileLeft', 'ih': 'mouthSmileRight',
        'oh': 'mouthFunnel', 'ou': 'mouthPucker'}),
}


class TAVORA_PG_viseme(bpy.types.PropertyGroup):
    viseme: bpy.props.StringProperty(name='Viseme')
    shape_key: bpy.props.StringProperty(name='Shape key', description='The shape key this viseme keys ("" for none)')


def apply_preset(settings, preset):
    settings.mapping.clear()
    for viseme in VISEMES:
        row = settings.mapping.add()
        row.viseme = viseme
        row.shape_key = PRESETS[preset][1][viseme]


def ensure_mapping(settings):
    if len(settings.mapping) != len(VISEMES):
        apply_preset(settings, settings.preset)


def mapping_of(settings):
    """viseme -> shape key name, for the rows that name one."""
    ensure_mapping(settings)
    return {row.viseme: row.shape_key for row in settings.mapping if row.shape_key}


def _preset_changed(self, _context):
    apply_preset(self, self.preset)


class TAVORA_PG_settings(bpy.types.PropertyGroup):
    preset: bpy.props.EnumProperty(name='Naming', items=[(k, v[0], '') for k, v in PRESETS.items()],
                                   update=_preset_changed)
    mapping: bpy.props.CollectionProperty(type=TAVORA_PG_viseme)
    active_row: bpy.props.IntProperty()
    sound_file: bpy.props.StringProperty(name='Sound file', subtype='FILE_PATH',
                                         description='The recording, when no sound strip is selected')
    transcript: bpy.props.StringProperty(name='Transcript', description='What is said (optional)')
    voice: bpy.props.StringProperty(name='Voice', default='en-us', description='espeak-ng voice or language')
    rate: bpy.props.IntProperty(name='Rate', default=175, min=80, max=450, description='Words per minute')
    line: bpy.props.StringProperty(name='Line', description='The text Speak says')


CLASSES = (TAVORA_PG_viseme, TAVORA_PG_settings)
