// The hotswap editor: the mode (Exact, Included, AND or Pattern), the
// trigger, the swaps and the on/off switch; in pattern mode a sample text is
// tried through the back end's preview 200 ms after the last change, and its
// pattern error (or the local refusal of a pattern without an anchor) shows
// under the trigger and blocks Save.
import { ArrowLeftRight, Plus, Trash2, X } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { invoke } from '../../../shared/bridge';
import { useT } from '../i18n';
import { showToast } from '../toastStore';
import { UnsavedMarker } from '../UnsavedChanges';
import { leaveEditor, sameFields, useUnsavedChanges } from '../unsaved';
import { ConfirmDialog } from './dialogs';
import {
  fieldsOf, hotswapPayload, isAnchorless, kEditorModes, kPreviewDelayMs, readPreview, type Hotswap, type HotswapFields, type PreviewAnswer,
} from './hotswapRules';
import { checkHotswapSave, deleteHotswap, saveHotswap, selectHotswap } from './swapChainStore';

export default function HotswapEditor({ hotswap, initialTrigger }: { hotswap: Hotswap | null; initialTrigger?: string }) {
  const t = useT();
  const [fields, setFields] = useState<HotswapFields>(() => fieldsOf(hotswap, initialTrigger ?? ''));
  const [baseline, setBaseline] = useState(fields);
  const [savedFields, setSavedFields] = useState<HotswapFields | null>(null);
  // The list's switch may turn the hotswap on or off while it is open here:
  // the editor follows, so a later Save does not undo the switch.
  const liveEnabled = hotswap?.enabled;
  useEffect(() => {
    if (liveEnabled === undefined) return;
    setFields((f) => ({ ...f, enabled: liveEnabled }));
    setBaseline((b) => ({ ...b, enabled: liveEnabled }));
    setSavedFields((s) => s && { ...s, enabled: liveEnabled });
  }, [liveEnabled]);
  const [sample, setSample] = useState('');
  const [preview, setPreview] = useState<PreviewAnswer | null>(null);
  const [problem, setProblem] = useState<string | null>(null);
  const [askDelete, setAskDelete] = useState(false);
  const previewGen = useRef(0);

  const set = (patch: Partial<HotswapFields>) => {
    setProblem(null);
    setFields((f) => ({ ...f, ...patch }));
  };
  const isPattern = fields.mode === 'pattern';
  const anchorless = isPattern && isAnchorless(fields.trigger);
  const patternError = isPattern ? (anchorless ? t('hotswaps.anchorless') : preview?.patternError ?? null) : null;

  // The pattern's test: 200 ms after the last change; an older answer that
  // arrives late is dropped, and a failed preview clears it.
  useEffect(() => {
    const gen = ++previewGen.current;
    if (!isPattern || fields.trigger.trim() === '' || anchorless) {
      setPreview(null);
      return;
    }
    const timer = setTimeout(() => {
      invoke('didivovuv_hotswaps_preview', { hotswap: hotswapPayload(fields), sample })
        .then((v) => gen === previewGen.current && setPreview(readPreview(v)))
        .catch(() => gen === previewGen.current && setPreview(null));
    }, kPreviewDelayMs);
    return () => clearTimeout(timer);
  }, [fields, sample, isPattern, anchorless]);

  const dirty = hotswap === null ? savedFields === null && (fields.trigger.trim() !== '' || fields.swaps.some((s) => s.trim() !== '')) : !sameFields(fields, savedFields ?? baseline);

  // Resolves true once the hotswap is saved.
  const save = async (): Promise<boolean> => {
    const checked = await checkHotswapSave(fields, sample);
    if ('problem' in checked) {
      setProblem(t(`hotswaps.${checked.problem}`));
      return false;
    }
    if (isPattern) setPreview(checked.preview);
    if ('patternError' in checked) return false;
    const payload = checked.payload;
    setProblem(null);
    const saving = fields;
    try {
      const saved = await saveHotswap(hotswap?.id ?? null, payload);
      showToast(t(hotswap ? 'hotswaps.updated' : 'hotswaps.created'));
      setSavedFields(saving);
      if (!hotswap && saved && typeof saved.id === 'string') selectHotswap({ id: saved.id });
      return true;
    } catch (e) {
      console.error('Failed to save hotswap:', String(e));
      setProblem(String(e));
      return false;
    }
  };
  useUnsavedChanges(dirty, save);
  const close = () => leaveEditor(() => selectHotswap(null));

  const remove = async () => {
    if (!hotswap) return;
    setAskDelete(false);
    try {
      await deleteHotswap(hotswap.id);
      showToast(t('hotswaps.deleted'));
      selectHotswap(null);
    } catch (e) {
      setProblem(String(e));
    }
  };

  const setSwap = (i: number, v: string) => set({ swaps: fields.swaps.map((s, j) => (j === i ? v : s)) });

  return (
    <div className="editor" data-testid="hotswap-editor">
      <div className="editor-head">
        <div className="editor-title">
          <h2>{t(hotswap ? 'hotswaps.editTitle' : 'hotswaps.newTitle')}</h2>
          <UnsavedMarker dirty={dirty} />
        </div>
        <button type="button" className="icon" aria-label={t('hotswaps.close')} title={t('hotswaps.close')} onClick={close}>
          <X size={16} />
        </button>
      </div>
      <div className="field">
        <span>{t('hotswaps.mode')}</span>
        <div className="segmented" role="radiogroup" aria-label={t('hotswaps.mode')}>
          {kEditorModes.map((m) => (
            <button key={m} type="button" role="radio" aria-checked={fields.mode === m} className={fields.mode === m ? 'on' : ''} data-testid={`mode-${m}`} onClick={() => set({ mode: m })}>
              {t(`hotswaps.mode.${m}`)}
            </button>
          ))}
        </div>
        <small className="muted" data-testid="mode-help">{t(`hotswaps.modeHelp.${fields.mode}`)}</small>
      </div>
      <label className="field">
        <span>{t('hotswaps.trigger')}</span>
        <input name="hotswap-trigger" value={fields.trigger} spellCheck={false} aria-invalid={patternError !== null} onChange={(e) => set({ trigger: e.target.value })} />
        <small className="muted">{t('hotswaps.triggerHelp')}</small>
        {patternError && (
          <span className="field-error" role="alert" data-testid="pattern-error">
            {patternError}
          </span>
        )}
      </label>
      <div className="field">
        <span>{t('hotswaps.swaps')}</span>
        <div className="swap-rows">
          {fields.swaps.map((s, i) => (
            <div className="swap-row" key={i}>
              <ArrowLeftRight size={14} className="arrow" aria-hidden="true" />
              {/* A swap may hold several lines: Enter starts a new one. */}
              <textarea
                name={`hotswap-swap-${i}`}
                rows={Math.min(6, Math.max(1, s.split('\n').length))}
                aria-label={`${t('hotswaps.swap')} ${i + 1}`}
                placeholder={t('hotswaps.swapPlaceholder')}
                value={s}
                onChange={(e) => setSwap(i, e.target.value)}
              />
              <button
                type="button"
                className="icon"
                aria-label={t('hotswaps.removeSwap')}
                title={t('hotswaps.removeSwap')}
                disabled={fields.swaps.length === 1 && s === ''}
                onClick={() => set({ swaps: fields.swaps.length === 1 ? [''] : fields.swaps.filter((_, j) => j !== i) })}
              >
                <Trash2 size={14} />
              </button>
            </div>
          ))}
        </div>
        <button type="button" className="add-swap" data-testid="add-swap" style={{ width: 'fit-content' }} onClick={() => set({ swaps: [...fields.swaps, ''] })}>
          <Plus size={14} /> {t('hotswaps.addSwap')}
        </button>
      </div>
      <label className="check-line">
        <input type="checkbox" name="hotswap-enabled" checked={fields.enabled} onChange={(e) => set({ enabled: e.target.checked })} />
        {t('hotswaps.enabled')}
      </label>
      {isPattern && (
        <div className="panel">
          <h3>{t('hotswaps.test')}</h3>
          <label className="field">
            <span>{t('hotswaps.sample')}</span>
            <input name="hotswap-sample" placeholder={t('hotswaps.samplePlaceholder')} value={sample} onChange={(e) => setSample(e.target.value)} />
          </label>
          {preview && !preview.patternError && sample.trim() !== '' && (
            <div className="preview-box" data-testid="hotswap-preview" data-matched={preview.matched}>
              {preview.matched ? (
                <>
                  <span className="match-line ok">{t('hotswaps.matches')}</span>
                  {preview.captures.map((c, i) => (
                    <span key={i} data-testid="preview-capture">
                      <code>{`{{${c.name}}}`}</code> = “{c.value}”
                    </span>
                  ))}
                  {preview.outputs.map((o, i) => (
                    <span key={i} data-testid="preview-output">
                      {t('hotswaps.becomes')}: <strong>{o}</strong>
                    </span>
                  ))}
                </>
              ) : (
                <span className="match-line muted">{t('hotswaps.noMatchSample')}</span>
              )}
            </div>
          )}
        </div>
      )}
      {problem && (
        <p className="error" role="alert" data-testid="editor-problem">
          {problem}
        </p>
      )}
      <div className="button-row">
        <button type="button" className="primary" data-testid="save-hotswap" disabled={patternError !== null} onClick={() => void save()}>
          {t('hotswaps.save')}
        </button>
        <button type="button" onClick={close}>
          {t('hotswaps.cancel')}
        </button>
        {hotswap && (
          <button type="button" className="danger" data-testid="delete-hotswap" onClick={() => setAskDelete(true)}>
            {t('hotswaps.delete')}
          </button>
        )}
      </div>
      {askDelete && (
        <ConfirmDialog title={t('hotswaps.deleteQuestion')} confirm={t('hotswaps.delete')} cancel={t('hotswaps.cancel')} danger onCancel={() => setAskDelete(false)} onConfirm={() => void remove()} />
      )}
    </div>
  );
}
