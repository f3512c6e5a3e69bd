// The parser window: the result of cleaning up a captured report, shown as a
// side-by-side line diff whose parsers can be switched on and off, or a
// report generated from a template; "Apply" writes the chosen text back into
// the field it came from. The back end sends "show-parser-result" or
// "parser-error" and shows the window.
import { useCallback, useEffect, useRef, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { invoke } from '../shared/bridge';
import { listen } from '../shared/event';
import { installSessionLog, pageLabel } from '../shared/sessionLog';
import { installSkin } from '../shared/skin';
import { getCurrentWindow } from '../shared/window';
import {
  type GeneratedReport,
  type ParseResult,
  type ReportTemplateSummary,
  kDefaultParsers,
  kParsers,
  reportText,
  statsLine,
  toggleParser,
} from './parser/parserView';
import './parser.css';

installSessionLog(pageLabel);
void installSkin();

const win = getCurrentWindow();
const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));
const errorText = (e: unknown) => (e instanceof Error ? e.message : String(e));

type View = 'parsers' | 'templates';

function ParserPage() {
  const [result, setResult] = useState<ParseResult | null>(null);
  const [input, setInput] = useState('');
  const [parsers, setParsers] = useState<string[]>(kDefaultParsers);
  const [running, setRunning] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [view, setView] = useState<View>('parsers');
  const [templates, setTemplates] = useState<ReportTemplateSummary[]>([]);
  const [selected, setSelected] = useState<string | null>(null);
  const [report, setReport] = useState<GeneratedReport | null>(null);
  const [reportError, setReportError] = useState<string | null>(null);
  const [applying, setApplying] = useState(false);
  const leftRef = useRef<HTMLDivElement>(null);
  const rightRef = useRef<HTMLDivElement>(null);
  const syncing = useRef(false);

  const clear = useCallback(() => {
    setResult(null);
    setReport(null);
    setReportError(null);
    setError(null);
  }, []);
  const hide = useCallback(() => {
    win.hide().catch((e) => console.warn('parser hide failed', e));
  }, []);

  useEffect(() => {
    const offs = [
      listen<ParseResult>('show-parser-result', (e) => {
        const r = e.payload;
        setResult(r);
        setInput(r?.input ?? '');
        setParsers(kDefaultParsers);
        setError(null);
        setReport(null);
        setReportError(null);
        setView('parsers');
      }),
      listen<string>('parser-error', (e) => setError(typeof e.payload === 'string' ? e.payload : String(e.payload))),
    ];
    invoke<ReportTemplateSummary[]>('list_report_templates')
      .then((list) => {
        setTemplates(list ?? []);
        if (list?.length) setSelected(list[0].snippet);
      })
      .catch((e) => console.warn('list_report_templates failed', e));
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      hide();
      setResult(null);
      setError(null);
    };
    window.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener('keydown', onKey);
      offs.forEach((p) => p.then((off) => off()).catch(() => undefined));
    };
  }, [hide]);

  const runParsers = useCallback(
    async (chosen: string[]) => {
      setRunning(true);
      try {
        setResult(await invoke<ParseResult>('parse_text_with_parsers', { input, parsers: chosen }));
      } catch (e) {
        console.warn('parse_text_with_parsers failed', e);
      } finally {
        setRunning(false);
      }
    },
    [input],
  );

  const runTemplate = useCallback(
    async (snippet: string | null) => {
      if (!snippet) return;
      setRunning(true);
      setReportError(null);
      try {
        setReport(await invoke<GeneratedReport>('apply_report_template', { input, templateSnippet: snippet }));
      } catch (e) {
        console.warn('apply_report_template failed', e);
        setReport(null);
        setReportError(errorText(e));
      } finally {
        setRunning(false);
      }
    },
    [input],
  );

  const onToggle = (id: string) => {
    const next = toggleParser(parsers, id);
    setParsers(next);
    void runParsers(next);
  };
  const showParsers = () => {
    setView('parsers');
    void runParsers(parsers);
  };
  const showTemplates = () => {
    setView('templates');
    void runTemplate(selected);
  };
  const onSelect = (snippet: string) => {
    setSelected(snippet);
    void runTemplate(snippet);
  };

  const apply = async () => {
    const newText = view === 'parsers' ? result?.output : report ? reportText(report) : undefined;
    if (newText === undefined) return;
    setApplying(true);
    hide();
    await sleep(100);
    try {
      await invoke('replace_text_after_parsing', { newText });
      clear();
    } catch (e) {
      setError(errorText(e));
      win.show().catch(() => undefined);
    } finally {
      setApplying(false);
    }
  };
  const cancel = () => {
    hide();
    clear();
  };

  // The two columns scroll together.
  const follow = (from: HTMLDivElement | null, to: HTMLDivElement | null) => {
    if (!from || !to || syncing.current) return;
    syncing.current = true;
    to.scrollTop = from.scrollTop;
    requestAnimationFrame(() => (syncing.current = false));
  };

  if (error !== null) {
    return (
      <div className="parser-error" data-testid="parser-error" role="alert">
        <h2>Parser Error</h2>
        <p data-testid="parser-error-text">{error}</p>
        <button type="button" onClick={cancel}>
          Close
        </button>
      </div>
    );
  }
  if (!result) {
    return (
      <div className="parser-empty" data-testid="parser-processing">
        <span className="spinner" aria-hidden="true" /> Processing...
      </div>
    );
  }

  const findings = report?.hallazgos.length ?? 0;
  const acute = report?.acute_findings.length ?? 0;
  const canApply = view === 'parsers' ? result.changes_made : findings > 0;
  const applyLabel = applying ? 'Applying...' : view === 'parsers' ? 'Apply Changes' : 'Apply Report';

  return (
    <div className="parser">
      <header className="parser-head">
        <div className="tabs" role="tablist">
          <button type="button" role="tab" aria-selected={view === 'parsers'} data-testid="tab-parsers"
                  className={view === 'parsers' ? 'active' : ''} onClick={showParsers} disabled={running}>
            Parsers
          </button>
          <button type="button" role="tab" aria-selected={view === 'templates'} data-testid="tab-templates"
                  className={view === 'templates' ? 'active' : ''} onClick={showTemplates}
                  disabled={templates.length === 0 || running}
                  title={templates.length === 0 ? 'No templates available' : 'Use medical report templates'}>
            Templates
          </button>
        </div>
        <span className="head-info" data-testid="parser-summary">
          {running && <span className="spinner" aria-label="Running" data-testid="parser-spinner" />}
          {view === 'parsers'
            ? statsLine(result.stats)
            : report
              ? `${findings} findings${acute ? ` (${acute} acute)` : ''}`
              : ''}
        </span>
        <button type="button" className="close" title="Close" aria-label="Close" onClick={cancel}>
          ✕
        </button>
      </header>

      {view === 'parsers' ? (
        <>
          <div className="parser-toggles">
            {kParsers.map((p) => (
              <label key={p.id} title={p.tip} className={parsers.includes(p.id) ? 'on' : ''}>
                <input type="checkbox" data-testid={`parser-${p.id}`} checked={parsers.includes(p.id)}
                       disabled={running} onChange={() => onToggle(p.id)} />
                <span aria-hidden="true">{p.icon}</span> {p.label}
              </label>
            ))}
          </div>
          <div className="diff">
            <section>
              <h3>Original</h3>
              <div className="lines" ref={leftRef} data-testid="diff-left" onScroll={() => follow(leftRef.current, rightRef.current)}>
                {result.diff.map((row, i) => (
                  <div key={i} className={`line ${row.left_type ?? ''}`}>
                    <span className="num">{row.left_line_num ?? ''}</span>
                    <span className="text">{row.left_content ?? ''}</span>
                  </div>
                ))}
              </div>
            </section>
            <section>
              <h3>Result</h3>
              <div className="lines" ref={rightRef} data-testid="diff-right" onScroll={() => follow(rightRef.current, leftRef.current)}>
                {result.diff
                  .filter((row) => row.right_line_num !== null)
                  .map((row, i) => (
                    <div key={i} className={`line ${row.right_type ?? ''}`}>
                      <span className="num">{row.right_line_num}</span>
                      <span className="text">{row.right_content ?? ''}</span>
                    </div>
                  ))}
              </div>
            </section>
          </div>
        </>
      ) : (
        <>
          <div className="template-list" role="radiogroup" aria-label="Report template">
            {templates.map((t) => (
              <button key={t.snippet} type="button" role="radio" aria-checked={selected === t.snippet}
                      className={selected === t.snippet ? 'active' : ''} disabled={running}
                      data-testid={`template-${t.snippet}`} title={t.lugar ?? t.name} onClick={() => onSelect(t.snippet)}>
                {t.name}
              </button>
            ))}
          </div>
          <div className="report">
            <section>
              <h3>Your Input</h3>
              <pre className="input-text">{input || 'No input'}</pre>
            </section>
            <section data-testid="report">
              <h3>Generated Report</h3>
              {reportError ? (
                <p className="report-error" role="alert">{reportError}</p>
              ) : !report ? (
                <p className="muted">Select a template to generate a report</p>
              ) : (
                <>
                  <h4>Hallazgos</h4>
                  {findings ? (
                    <ul data-testid="report-findings">
                      {report.hallazgos.map((h, i) => (
                        <li key={i}>{h}</li>
                      ))}
                    </ul>
                  ) : (
                    <p className="muted">No findings generated</p>
                  )}
                  {acute > 0 && (
                    <div className="acute" data-testid="report-acute">
                      <h4>Acute Findings Detected</h4>
                      <p>{report.acute_findings.join(', ')}</p>
                    </div>
                  )}
                  <h4>Impresion</h4>
                  <p data-testid="report-impresion">{report.impresion}</p>
                </>
              )}
            </section>
          </div>
        </>
      )}

      <footer className="parser-foot">
        <button type="button" onClick={cancel}>
          Cancel
        </button>
        <button type="button" className="primary" data-testid="parser-apply" disabled={!canApply || applying || running}
                onClick={() => void apply()}>
          {applyLabel}
        </button>
      </footer>
    </div>
  );
}

createRoot(document.getElementById('root')!).render(<ParserPage />);
