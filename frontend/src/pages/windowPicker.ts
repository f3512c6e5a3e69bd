// The window picker's rows as the back end sends them to windowPickerInit,
// checked so a malformed call draws nothing rather than half a list.
export interface PickerItem {
  tag: string;
  name: string;
  title: string;
  minimized: boolean;
  icon: string | null;
}

export function parseItems(value: unknown): PickerItem[] {
  if (!Array.isArray(value)) return [];
  const out: PickerItem[] = [];
  for (const v of value) {
    if (typeof v !== 'object' || v === null) continue;
    const r = v as Record<string, unknown>;
    if (typeof r.tag !== 'string' || typeof r.name !== 'string') continue;
    out.push({
      tag: r.tag,
      name: r.name,
      title: typeof r.title === 'string' ? r.title : '',
      minimized: r.minimized === true,
      icon: typeof r.icon === 'string' && r.icon.startsWith('data:image/png;base64,') ? r.icon : null,
    });
  }
  return out;
}

// The subtitle of a row: the window's title, on grouped rows only (a tag of
// two or more characters, one of several windows of one application).
export function rowSubtitle(item: PickerItem): string {
  if ([...item.tag].length < 2) return '';
  return item.title.trim();
}
