// The template picker of DuroZivevo mode: "None" or one of the report
// templates; the choice starts the mode with that template for its next run.
import { useEffect, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { invoke } from '../shared/bridge';
import { installSessionLog, pageLabel } from '../shared/sessionLog';
import { installSkin } from '../shared/skin';
import { getCurrentWindow } from '../shared/window';
import { type ReportTemplateSummary, isSpineTemplate, pickerLabel, pickerTooltip } from './parser/parserView';
import './holy-parser-picker.css';

installSessionLog(pageLabel);
void installSkin();

const win = getCurrentWindow();
const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

function hide(): Promise<void> {
  return win.hide().catch((e) => console.warn('picker hide failed', e));
}

async function choose(template: string | null): Promise<void> {
  await hide();
  await sleep(50);
  try {
    await invoke('trigger_holy_parser_with_template', { template });
  } catch (e) {
    console.warn('trigger_holy_parser_with_template failed', e);
  }
}

function Picker() {
  const [templates, setTemplates] = useState<ReportTemplateSummary[] | null>(null);

  useEffect(() => {
    invoke<ReportTemplateSummary[]>('list_report_templates')
      .then((list) => setTemplates(list ?? []))
      .catch((e) => {
        console.warn('list_report_templates failed', e);
        setTemplates([]);
      });
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') void hide();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  return (
    <div className="picker">
      <h1>Select Template</h1>
      {templates === null ? (
        <p className="picker-loading" data-testid="picker-loading">Loading...</p>
      ) : (
        <div className="picker-grid">
          <button type="button" data-testid="picker-none" title="Parse without a template" onClick={() => void choose(null)}>
            <span className="icon" aria-hidden="true">∅</span>
            None
          </button>
          {templates.map((t) => (
            <button key={t.snippet} type="button" data-testid={`picker-${t.snippet}`} title={pickerTooltip(t)}
                    onClick={() => void choose(t.snippet)}>
              <span className="icon" aria-hidden="true">{isSpineTemplate(t) ? '🦴' : '📄'}</span>
              {pickerLabel(t.name)}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}

createRoot(document.getElementById('root')!).render(<Picker />);
